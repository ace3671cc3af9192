// Drop files on disk: read with a cap, written whole into a directory of the node's own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "board/dropfile/drop_file.h"
#include "board/files/whole_file.h"

namespace board {

namespace fs = std::filesystem;

namespace {

// Reads errno, so it has to run before another call, such as close, can change it.
std::string Why(const std::string& what, const fs::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

DropFile ReadDropFile(const fs::path& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the type check below then
  // refuses it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw DropFileError(Why("cannot open the drop file", path));
  struct stat status = {};
  // Asks the open descriptor, not the path, so the file that was checked is the one that is read.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    throw DropFileError(path.string() + ": not a regular file");
  }
  // One byte more than the cap tells a file that is too large from one that just fits.
  std::string bytes(kMaxDropFileBytes + 1, '\0');
  size_t done = 0;
  // A read may return less than was asked for, so it goes on until the buffer is full or the file
  // ends.
  while (done < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The message is made before close, which may set errno anew.
      const std::string why = Why("cannot read the drop file", path);
      close(fd);
      throw DropFileError(why);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  bytes.resize(done);
  // Faults found in the content do not know the path, so it is put in front of them here.
  try {
    DropFile file;
    if (bytes.size() > kMaxDropFileBytes)
      throw DropFileError("larger than " + std::to_string(kMaxDropFileBytes) +
                          " bytes, no drop file");
    file.kind = DetectDropKind(bytes);
    file.info = ParseDropFile(file.kind, bytes);
    return file;
  } catch (const DropFileError& error) {
    throw DropFileError(path.string() + ": " + error.what());
  }
}

void MakePrivateDirectory(const fs::path& dir) {
  // Missing parents are made first, from the top down. The recursion ends at an existing parent,
  // at the root, which is its own parent, or at a relative name of one part. Existing parents are
  // left as they are.
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    struct stat parent = {};
    if (lstat(dir.parent_path().c_str(), &parent) != 0) MakePrivateDirectory(dir.parent_path());
  }
  // EEXIST is no failure yet: the checks below decide whether what stands there will do.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw DropFileError(Why("cannot make the directory", dir));
  struct stat status = {};
  // lstat looks at a link itself, so a link to a directory fails the next test.
  if (lstat(dir.c_str(), &status) != 0) throw DropFileError(Why("cannot see", dir));
  if (!S_ISDIR(status.st_mode))
    throw DropFileError(dir.string() + " is not a directory (a link or a file stands there)");
  if (status.st_uid != geteuid()) throw DropFileError(dir.string() + " belongs to another user");
  // Covers an older directory with other bits and a new one whose mode the umask cut down.
  if ((status.st_mode & 07777) != 0700 && chmod(dir.c_str(), 0700) != 0)
    throw DropFileError(Why("cannot make private", dir));
}

fs::path WriteDropFile(const fs::path& dir, DropKind kind, const DropInfo& info) {
  // Formatting comes first, so a field that cannot be written throws before the disk is touched.
  const std::string bytes = FormatDropFile(kind, info);
  MakePrivateDirectory(dir);
  const fs::path path = dir / DropFileName(kind);
  try {
    WriteWholeFile(path, bytes, 0600);
  } catch (const WholeFileError& error) {
    throw DropFileError(std::string("the drop file: ") + error.what());
  }
  return path;
}

}  // namespace board
