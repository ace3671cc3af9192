#include "board/files/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace board {

namespace fs = std::filesystem;

namespace {

std::string Describe(WholeFileError::Stage stage, int error, const fs::path& path) {
  const char* what = stage == WholeFileError::Stage::Create  ? "cannot create "
                     : stage == WholeFileError::Stage::Write ? "cannot write "
                                                             : "cannot rename to ";
  return what + path.string() + ": " + std::strerror(error);
}

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The rename reaches the disk with its directory. A directory that cannot be opened for that
// (one without read permission) or a file system that syncs no directories leaves the rename to
// the system's own time: the file under the name is whole either way.
void SyncDirectory(const fs::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

WholeFileError::WholeFileError(Stage stage_, int error_, const fs::path& path_)
    : std::runtime_error(Describe(stage_, error_, path_)),
      stage(stage_),
      error(error_),
      path(path_) {}

void WriteWholeFile(const fs::path& path, std::string_view bytes, mode_t mode) {
  const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // A name of this process's own: two writers of one file never write into each other's.
  const fs::path temporary =
      path.string() + ".part-" + std::to_string(static_cast<long>(::getpid()));
  // What stands under that name is a leftover of a process that had this one's number.
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
    throw WholeFileError(WholeFileError::Stage::Create, errno, temporary);
  // A new file: never a FIFO, a device or a link that stands under the name.
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) throw WholeFileError(WholeFileError::Stage::Create, errno, temporary);
  const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  int error = errno;
  const bool closed = ::close(fd) == 0;
  if (written && !closed) error = errno;
  if (!written || !closed) {
    ::unlink(temporary.c_str());
    throw WholeFileError(WholeFileError::Stage::Write, error, temporary);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    error = errno;
    ::unlink(temporary.c_str());
    throw WholeFileError(WholeFileError::Stage::Rename, error, path);
  }
  SyncDirectory(directory);
}

}  // namespace board
