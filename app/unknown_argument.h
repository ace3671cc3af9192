// Names the argument that stopped the parse where CLI11 only says that a subcommand is missing:
// `lightbar --frobnicate` is an unknown option, not a missing command.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace app {

// "unknown option '--frobnicate'" or "unknown command 'frob'" for the first argument that no
// command along the way takes; empty when every argument names a command.
std::string UnknownArgument(CLI::App& program, int argc, char** argv);

}  // namespace app
