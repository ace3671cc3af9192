/*
 * Loads whole files into memory, replaces files by way of a temporary one, and parses JSON from
 * the loaded bytes. ReadJsonFile takes its bytes from ReadFileBytes, so open and read errors reach
 * its caller as the same Failure, and it works out line and column from those bytes when parsing
 * fails.
 */
#include "app/tools/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace app::tools {

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw Failure(path + ": cannot open: " + std::strerror(errno));
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  // fread gives 0 both at the end of the file and on an error; ferror tells them apart. errno is
  // saved next, before fclose can change it.
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed)
    throw Failure(path + ": read error at byte " + std::to_string(bytes.size()) + ": " +
                    std::strerror(error));
  return bytes;
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temporary = path + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) throw Failure(path + ": cannot create: " + std::strerror(errno));
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose writes out what is still buffered, so a full disk may show only here; the target is
  // replaced only once this has succeeded.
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
    // In {"a":1,} the closing brace is the 8th byte read, so the offset is 7 and the column 8.
    // Bytes 0x80 to 0xBF continue a UTF-8 character and add no column.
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
