#include "app/tools/tool_options.h"

#include <filesystem>

#include "board/menu_screen.h"
#include "pc/bios.h"

namespace app::tools {

void AddScreenSize(CLI::App& command, int& cols, int& rows) {
  command.add_option("--cols", cols, "screen columns, 40 to 132 (default 80)")
      ->check(CLI::Range(pc::kMinColumns, pc::kMaxColumns));
  command.add_option("--rows", rows, "screen rows, 25 to 60 (default 25)")
      ->check(CLI::Range(pc::kMinRows, pc::kMaxRows));
}

MenuPlace MenuPlaceFrom(const std::string& directory, const std::string& name, int cols, int rows) {
  if (const std::string why = board::CheckMenuName(name); !why.empty())
    throw UsageError("--menu: " + why);
  std::error_code error;
  if (!std::filesystem::is_directory(directory, error))
    throw UsageError("--menus: '" + directory + "' is not a directory");
  MenuPlace place;
  place.directory = directory;
  if (place.directory.back() != '/') place.directory += '/';
  place.name = name;
  place.cols = cols;
  place.rows = rows;
  return place;
}

}  // namespace app::tools
