/*
 * Follows argv down the tree of subcommands to the first argument that names none. That argument
 * is reported if the command reached has subcommands; otherwise it is left to that command, and
 * the result is empty.
 */
#include "app/unknown_argument.h"

namespace app {

std::string UnknownArgument(CLI::App& program, int argc, char** argv) {
  CLI::App* at = &program;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    CLI::App* sub = nullptr;
    try {
      sub = at->get_subcommand(arg);
    } catch (const CLI::OptionNotFound&) {
      sub = nullptr;
    }
    if (sub != nullptr) {
      at = sub;
      continue;
    }
    if (!at->get_subcommands({}).empty()) {
      const std::string where = at == &program ? "" : " of '" + at->get_name() + "'";
      if (arg.rfind("-", 0) == 0) return "unknown option '" + arg + "'" + where;
      return "unknown command '" + arg + "'" + where;
    }
    return {};
  }
  return {};
}

}  // namespace app
