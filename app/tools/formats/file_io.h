// Reading and writing the files the tools work on, with one-line errors that name the file.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/command_error.h"
#include "app/tools/formats/json_source.h"

namespace app::tools {

// The tools read files of at most this size: every file they know is far smaller.
inline constexpr size_t kMaxFileBytes = size_t{16} << 20;

// A descriptor of the regular file at `path`, opened without blocking; a FIFO, a device or a
// directory is a Failure ("not a regular file"), as is a file that cannot be opened.
int OpenToolFile(const std::string& path);
// The bytes of a regular file of at most kMaxFileBytes.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
// Writes beside the file and renames, so that a failed write never leaves half a file.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// A JSON source; a syntax error names the byte where it was found.
nlohmann::json ReadJsonFile(const std::string& path);

// `make`: the file (GlmFile, MenuFile) that the JSON source at `source` describes, written to
// `output`; a wrong value in the source is a Failure that names it.
template <typename File>
int MakeFromSource(const std::string& source, const std::string& output) {
  File file;
  try {
    file = File::FromJson(ReadJsonFile(source));
  } catch (const SourceError& error) {
    throw Failure(source + ": " + error.what());
  }
  WriteFileBytes(output, file.bytes());
  return 0;
}

}  // namespace app::tools
