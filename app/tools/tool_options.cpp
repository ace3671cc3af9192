#include "app/tools/tool_options.h"

#include "board/doors/doors_file.h"
#include "pc/bios.h"

namespace app::tools {

void AddScreenSize(CLI::App& command, int& cols, int& rows) {
  command.add_option("--cols", cols, "screen columns, 40 to 132 (default 80)")
      ->check(CLI::Range(pc::kMinColumns, pc::kMaxColumns));
  command.add_option("--rows", rows, "screen rows, 25 to 60 (default 25)")
      ->check(CLI::Range(pc::kMinRows, pc::kMaxRows));
}

std::set<std::string> DoorNames(const std::string& path) {
  try {
    std::set<std::string> names;
    for (const auto& [name, door] : board::LoadDoorsFile(path).doors) names.insert(name);
    return names;
  } catch (const board::DoorsFileError& error) {
    throw Failure(std::string("--doors: ") + error.what());
  }
}

}  // namespace app::tools
