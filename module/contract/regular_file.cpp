#include "module/contract/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lightbar {

namespace {
int Fail(FileCheck* why, FileCheck what) {
  if (why) *why = what;
  return -1;
}
}  // namespace

int OpenRegularFile(const std::string& path, int flags, FileCheck* why) {
  struct stat info = {};
  // A name that is there but no regular file is never opened: opening a device can act on it.
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    return Fail(why, FileCheck::NotRegular);
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return Fail(why, errno == ENOENT ? FileCheck::Missing : FileCheck::Error);
  // What was opened is what counts: the name may have changed since.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return Fail(why, FileCheck::NotRegular);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (why) *why = FileCheck::Ok;
  return fd;
}

std::FILE* OpenRegularStream(const std::string& path, int flags, const char* mode, FileCheck* why) {
  const int fd = OpenRegularFile(path, flags, why);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, mode);
  if (!file) {
    ::close(fd);
    if (why) *why = FileCheck::Error;
  }
  return file;
}

}  // namespace lightbar
