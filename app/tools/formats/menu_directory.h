// The files of a menu directory that the tools' --all forms work through: every NAME plus one
// ending, in name order. A file whose name can be no menu's (a space, a character outside
// ASCII letters, digits, '_', '-' and '.', over 16 bytes) or that is no regular file is named
// in one line and skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app::tools {

struct DirectoryFile {
  std::string name;  // the menu's name: the file's name without the ending
  std::string path;
};

struct DirectoryFiles {
  std::vector<DirectoryFile> files;
  size_t skipped = 0;
};

// `tool` starts each line it writes on standard error ("lightbar menu new").
DirectoryFiles FilesEnding(const std::string& directory, std::string_view ending,
                           const std::string& tool);

// A file name as one printable line: control bytes as \xNN.
std::string ShownName(std::string_view name);

}  // namespace app::tools
