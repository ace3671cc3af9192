#include "app/tools/formats/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "module/contract/regular_file.h"

namespace app::tools {

int OpenToolFile(const std::string& path) {
  lightbar::FileCheck why = lightbar::FileCheck::Ok;
  const int fd = lightbar::OpenRegularFile(path, O_RDONLY, &why);
  if (fd >= 0) return fd;
  if (why == lightbar::FileCheck::NotRegular) throw Failure(path + ": not a regular file");
  throw Failure(path + ": cannot open: " + std::strerror(errno));
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  const int fd = OpenToolFile(path);
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      throw Failure(path + ": read error at byte " + std::to_string(bytes.size()) + ": " +
                    std::strerror(error));
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<size_t>(n) > kMaxFileBytes) {
      ::close(fd);
      throw Failure(path + ": larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB");
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  return bytes;
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temporary = path + ".tmp";
  // A new file of its own: never one that is there under the name (a FIFO would block).
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
    throw Failure(path + ": cannot create: " + std::strerror(errno));
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "wb");
  if (!file) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    throw Failure(path + ": cannot create: " + std::strerror(error));
  }
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    const int error = errno;
    std::remove(temporary.c_str());
    throw Failure(path + ": cannot write: " + std::strerror(error));
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    std::remove(temporary.c_str());
    throw Failure(path + ": cannot write: " + std::strerror(error));
  }
}

nlohmann::json ReadJsonFile(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  try {
    return nlohmann::json::parse(bytes.begin(), bytes.end());
  } catch (const nlohmann::json::parse_error& error) {
    // The library's message repeats the position; keep only its description.
    std::string what = error.what();
    if (const size_t at = what.find(": syntax error "); at != std::string::npos)
      what = what.substr(at + 2);
    else if (const size_t colon = what.find("] "); colon != std::string::npos)
      what = what.substr(colon + 2);
    // The library counts the bytes read, the offending one included; give its offset, and the
    // line and column an editor shows.
    const size_t offset = std::min<size_t>(error.byte == 0 ? 0 : error.byte - 1, bytes.size());
    size_t line = 1, column = 1;
    for (size_t i = 0; i < offset; ++i) {
      if (bytes[i] == '\n') {
        ++line;
        column = 1;
      } else if ((bytes[i] & 0xC0) != 0x80) {
        ++column;
      }
    }
    throw Failure(path + ": malformed JSON at byte " + std::to_string(offset) + " (line " +
                  std::to_string(line) + ", column " + std::to_string(column) + "): " + what);
  }
}

}  // namespace app::tools
