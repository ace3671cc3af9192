// The subcommands of `lightbar`; main lists them in the order of the help text.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

namespace app {

// Runs the parsed command: its exit status, or a thrown CommandError.
using CommandRunner = std::function<int()>;
// Adds a subcommand to the program and gives the function that runs it.
using CommandAdder = CommandRunner (*)(CLI::App& program);

CommandRunner AddCallCommand(CLI::App& program);
CommandRunner AddRunCommand(CLI::App& program);
CommandRunner AddServeCommand(CLI::App& program);
CommandRunner AddUserCommand(CLI::App& program);
CommandRunner AddDoorCommand(CLI::App& program);
CommandRunner AddNodesCommand(CLI::App& program);
CommandRunner AddStatsCommand(CLI::App& program);
CommandRunner AddWfcCommand(CLI::App& program);

namespace tools {
CommandRunner AddGlmCommand(CLI::App& program);
CommandRunner AddMenuCommand(CLI::App& program);
CommandRunner AddPreviewCommand(CLI::App& program);
}  // namespace tools

}  // namespace app
