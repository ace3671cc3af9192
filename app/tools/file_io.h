// Reading and writing the files the tools work on, with one-line errors that name the file.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/command_error.h"

namespace app::tools {

// Each throws Failure, "FILE: what is wrong".
std::vector<uint8_t> ReadFileBytes(const std::string& path);
// Writes beside the file and renames, so that a failed write never leaves half a file.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// A JSON source; a syntax error names the byte where it was found.
nlohmann::json ReadJsonFile(const std::string& path);

}  // namespace app::tools
