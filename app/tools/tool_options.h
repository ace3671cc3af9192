// Command-line pieces that the file tools share.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>

#include "app/command_error.h"
#include "app/tools/formats/screen_view.h"

namespace app::tools {

// A subcommand added to its parent, and what runs it.
struct SubcommandRun {
  CLI::App* command = nullptr;
  std::function<int()> run;
};

// --cols and --rows, in the ranges the PC's text screen has.
void AddScreenSize(CLI::App& command, int& cols, int& rows);

}  // namespace app::tools
