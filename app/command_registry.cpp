/*
 * Holds the registered subcommands in a function-local list, built on first use, so static
 * constructors may register safely in any order.
 */
#include "app/command_registry.h"

namespace app {

std::vector<RegisteredCommand>& RegisteredCommands() {
  static std::vector<RegisteredCommand> commands;
  return commands;
}

CommandRegistration::CommandRegistration(int order, CommandAdder adder) {
  RegisteredCommands().push_back({order, std::move(adder)});
}

}  // namespace app
