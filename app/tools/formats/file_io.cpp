/*
 * Reads, writes and parses the files the tools work on, turning each failure into a Failure that
 * starts with the path. Reading accepts regular files only, up to kMaxFileBytes, and goes through
 * a descriptor from OpenToolFile. ReadJsonFile builds on ReadFileBytes, so a JSON source has the
 * same limits. Writing is left to board::WriteWholeFile, whose errors are put into the same
 * wording.
 */
#include "app/tools/formats/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/files/whole_file.h"
#include "module/contract/regular_file.h"

namespace app::tools {

// Returns a descriptor that the caller must close. The file's kind is looked at before errno, as
// the message for a file that is not regular does not depend on it.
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
    // A signal arrived before any data was read; nothing is lost, so the read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may change errno, so it is kept for the message first.
      const int error = errno;
      ::close(fd);
      throw Failure(path + ": read error at byte " + std::to_string(bytes.size()) + ": " +
                    std::strerror(error));
    }
    if (n == 0) break;
    // Checked before the block is added, so bytes never grows past the limit; a file of exactly
    // kMaxFileBytes is accepted.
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
  try {
    board::WriteWholeFile(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 0666);
  } catch (const board::WholeFileError& error) {
    // The error carries its own stage and error number, so the message does not depend on what
    // errno holds by now.
    const char* what =
        error.stage == board::WholeFileError::Stage::Create ? "cannot create" : "cannot write";
    throw Failure(path + ": " + what + ": " + std::strerror(error.error));
  }
}

nlohmann::json ReadJsonFile(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  try {
    return nlohmann::json::parse(bytes.begin(), bytes.end());
  } catch (const nlohmann::json::parse_error& error) {
    // The library's message repeats the position; keep only its description.
    std::string what = error.what();
    // A message ending in "column 8: syntax error while parsing" is cut to start at "syntax
    // error"; one without that phrase loses only its bracketed prefix.
    if (const size_t at = what.find(": syntax error "); at != std::string::npos)
      what = what.substr(at + 2);
    else if (const size_t colon = what.find("] "); colon != std::string::npos)
      what = what.substr(colon + 2);
    // The library counts the bytes read, the offending one included; give its offset, and the
    // line and column an editor shows.
    const size_t offset = std::min<size_t>(error.byte == 0 ? 0 : error.byte - 1, bytes.size());
    // Both count from 1, and the loop stops before the offending byte. For input that ends too
    // early the offset is the file's size, just past the last byte.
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
