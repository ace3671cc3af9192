// The subcommands of `lightbar`: each command's file registers itself here.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <vector>

namespace app {

// Adds a subcommand to the program; the returned function runs it and gives the exit status.
using CommandAdder = std::function<std::function<int()>(CLI::App& program)>;

struct CommandRegistration {
  // `order` sets the place in the help text.
  CommandRegistration(int order, CommandAdder adder);
};

struct RegisteredCommand {
  int order = 0;
  CommandAdder adder;
};
std::vector<RegisteredCommand>& RegisteredCommands();

}  // namespace app
