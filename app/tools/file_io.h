// Reading and writing the files the tools work on, with one-line errors that name the file.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace app::tools {

// A failure to report as it stands: "FILE: what is wrong". Exit status 1.
struct ToolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path);
// Writes beside the file and renames, so that a failed write never leaves half a file.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// A JSON source; a syntax error names the byte where it was found.
nlohmann::json ReadJsonFile(const std::string& path);

// Prints `error` as "lightbar COMMAND: message" and gives exit status 1.
int ReportFailure(const std::string& command, const std::exception& error);

}  // namespace app::tools
