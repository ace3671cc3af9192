/*
 * Adds the screen size options, bound to the caller's integers, which must outlive the parse and
 * hold the defaults beforehand.
 */
#include "app/tools/tool_options.h"

#include "pc/bios.h"

namespace app::tools {

void AddScreenSize(CLI::App& command, int& cols, int& rows) {
  command.add_option("--cols", cols, "screen columns, 40 to 132 (default 80)")
      ->check(CLI::Range(pc::kMinColumns, pc::kMaxColumns));
  command.add_option("--rows", rows, "screen rows, 25 to 60 (default 25)")
      ->check(CLI::Range(pc::kMinRows, pc::kMaxRows));
}

}  // namespace app::tools
