#include "app/tools/formats/menu_directory.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "board/actions/menu_action.h"

namespace app::tools {

namespace {

bool EndsWithAnyCase(std::string_view file, std::string_view ending) {
  const std::string_view tail = file.substr(file.size() - ending.size());
  return std::equal(tail.begin(), tail.end(), ending.begin(), ending.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

std::string ShownName(std::string_view name) {
  std::string out;
  for (const char c : name) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

DirectoryFiles FilesEnding(const std::string& directory, std::string_view ending,
                           const std::string& tool) {
  DirectoryFiles out;
  std::error_code error;
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string file = entry.path().filename().string();
    if (file.size() > ending.size() && EndsWithAnyCase(file, ending)) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  for (const auto& path : paths) {
    const std::string file = path.filename().string();
    const std::string name = file.substr(0, file.size() - ending.size());
    const auto skip = [&](const std::string& why) {
      std::cerr << tool << ": skipped " << ShownName(path.string()) << ": " << why << "\n";
      ++out.skipped;
    };
    if (!file.ends_with(ending)) {
      skip("the host reads " + name + std::string(ending) + ", in this case: rename it");
    } else if (!std::filesystem::is_regular_file(path, error)) {
      skip("not a regular file");
    } else if (const auto parsed = board::ParseAction("menu " + name); !parsed.action) {
      skip("no menu can be named so (letters, digits, '_', '-' and '.', at most " +
           std::to_string(board::kMaxActionTarget) + " bytes): rename it");
    } else {
      out.files.push_back({name, path.string()});
    }
  }
  return out;
}

}  // namespace app::tools
