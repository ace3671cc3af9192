// `lightbar`: the host stand-in and the sysop's tools for the lightbar module.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <functional>
#include <iostream>
#include <map>

#include "app/command_registry.h"

int main(int argc, char** argv) {
  CLI::App program{"lightbar: lightbar menus for a bulletin-board host, and tools for their files"};
  program.require_subcommand(1);
  auto registered = app::RegisteredCommands();
  std::stable_sort(registered.begin(), registered.end(),
                   [](const auto& a, const auto& b) { return a.order < b.order; });
  std::map<CLI::App*, std::function<int()>> commands;
  for (const auto& command : registered) {
    auto run = command.adder(program);
    commands[program.get_subcommands({}).back()] = std::move(run);
  }
  try {
    program.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return program.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return program.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "lightbar: " << e.what() << "\n";
    if (!program.get_subcommands().empty()) {
      std::cerr << "Run 'lightbar " << program.get_subcommands().front()->get_name()
                << " --help' for its options.\n";
    } else {
      std::cerr << "Run 'lightbar --help' for the commands.\n";
    }
    return 2;
  }
  for (CLI::App* sub : program.get_subcommands()) {
    auto it = commands.find(sub);
    if (it != commands.end()) return it->second();
  }
  return 2;
}
