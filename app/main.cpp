// `lightbar`: the host stand-in and the sysop's tools for the lightbar module.
#include <CLI/CLI.hpp>
#include <iostream>
#include <map>
#include <string>

#include "app/command_error.h"
#include "app/commands.h"
#include "app/unknown_argument.h"
#include "app/user/users_option.h"
#include "app/version.h"

namespace {

// Every command, in the order of the help text.
const app::CommandAdder kCommands[] = {
    app::AddCallCommand,
    app::AddRunCommand,
    app::AddServeCommand,
    app::AddDoorCommand,
    app::AddUserCommand,
    app::AddNodesCommand,
    app::AddWfcCommand,
    app::AddStatsCommand,
    app::tools::AddGlmCommand,
    app::tools::AddMenuCommand,
    app::tools::AddPreviewCommand,
};

// "glm show" for `lightbar glm show`: the command as its messages name it.
std::string CommandName(const CLI::App& command) {
  std::string name = command.get_name();
  for (const CLI::App* sub : command.get_subcommands()) name += " " + CommandName(*sub);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App program{"lightbar: lightbar menus for a bulletin-board host, and tools for their files"};
  program.require_subcommand(1);
  program.set_version_flag("--version", std::string("lightbar ") + app::kVersion,
                           "print the version and exit");
  std::map<const CLI::App*, app::CommandRunner> runners;
  for (const app::CommandAdder add : kCommands) {
    app::CommandRunner run = add(program);
    runners[program.get_subcommands({}).back()] = std::move(run);
  }
  try {
    program.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return program.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return program.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return program.exit(e);
  } catch (const CLI::ParseError& e) {
    const std::string unknown = app::UnknownArgument(program, argc, argv);
    // CLI11 quotes the arguments it did not expect: a user base's URI among them keeps its
    // password to itself.
    std::cerr << "lightbar: "
              << app::HideUriPasswords(unknown.empty() ? std::string(e.what()) : unknown) << "\n";
    if (!program.get_subcommands().empty()) {
      std::cerr << "Run 'lightbar " << program.get_subcommands().front()->get_name()
                << " --help' for its options.\n";
    } else {
      std::cerr << "Run 'lightbar --help' for the commands.\n";
    }
    return app::kExitUsage;
  }
  app::MaskUriPasswords(argc, argv);  // parsed: the process list need not show them
  for (const CLI::App* command : program.get_subcommands()) {
    const auto it = runners.find(command);
    if (it == runners.end()) continue;
    try {
      return it->second();
    } catch (const app::CommandError& error) {
      std::cerr << "lightbar " << CommandName(*command) << ": " << error.what() << "\n";
      return error.status;
    }
  }
  return app::kExitUsage;
}
