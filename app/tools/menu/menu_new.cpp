#include "app/tools/menu/menu_new.h"

#include <filesystem>
#include <iostream>
#include <memory>

#include "app/tools/formats/file_io.h"
#include "app/tools/menu/art_analysis.h"
#include "app/tools/menu/menu_source.h"

namespace app::tools {

namespace {

int RunNew(const NewOptions& options) {
  const MenuPlace place = MenuPlaceFrom(options.menus, options.name, options.cols, options.rows);
  const std::string sourcePath = place.directory + place.name + ".menu.json";
  std::error_code error;
  if (!options.force && std::filesystem::exists(sourcePath, error))
    throw Failure(sourcePath + ": already there; give --force to write it anew");

  std::vector<ArtOption> found;
  if (!options.from.empty()) {
    const std::vector<uint8_t> screenFile = ReadFileBytes(options.from);
    for (const std::string& note :
         ScreenFileNotes(screenFile, options.from, options.cols, options.rows))
      std::cerr << "lightbar menu new: note: " << options.from << ": " << note << "\n";
    if (const std::string refusal = BareLfRefusal(screenFile, options.from);
        !refusal.empty() && !options.asSent)
      throw Failure(options.from + ": " + refusal + "; nothing written");
    const ScreenRead read = ReadScreenOptions(screenFile, options.cols, options.rows);
    for (const std::string& warning : read.warnings)
      std::cerr << "lightbar menu new: warning: " << options.from << ": " << warning << "\n";
    if (read.options.empty())
      throw Failure(options.from +
                    ": no menu here: no options found: no key in a colour of its own before a "
                    "space and its text (m message area), no hotkey-like text ([M] Mail, "
                    "M) Mail, (M)ail); nothing written");
    if (!read.noMenu.empty())
      throw Failure(options.from + ": no menu here: " + read.noMenu + "; nothing written");
    found = read.options;
    for (const ArtOption& art : found) std::cout << OptionLine(art) << "\n";
  }
  WriteMenuSource(sourcePath, MenuSource(found, {}));
  WriteGlobalWhereNone(place.directory);
  return 0;
}

}  // namespace

SubcommandRun AddMenuNewCommand(CLI::App& menu) {
  auto options = std::make_shared<NewOptions>();
  CLI::App* command = menu.add_subcommand(
      "new", "write a first menu source NAME.menu.json (and an empty GLOBAL.PBM where none is)");
  auto* name = command->add_option("NAME", options->name, "the menu's name");
  command->add_option("--menus", options->menus, "the menu directory")->required();
  auto* from = command->add_option(
      "--from", options->from,
      "an ANSI screen (.ANS): one option for each key in a colour of its own "
      "before a space and its text (\"m message area\"), and each \"[M] Mail\", "
      "\"M) Mail\" or \"(M)ail\" on it");
  auto* all = command->add_flag(
      "--all", options->all,
      "a source NAME.menu.json for every screen NAME.ANS of the directory that is a menu, each "
      "option with the action its text names: another screen (menu NAME, show NAME.ANS), a door "
      "of --doors, goodbye, back");
  all->excludes(name)->excludes(from);
  command
      ->add_option("--doors", options->doors,
                   "with --all: the doors file of serve; an option naming a door runs it")
      ->option_text("FILE")
      ->needs(all);
  command
      ->add_option("--first", options->first,
                   "with --all: the first menu, where \"Back\" has nowhere to go (default MAIN)")
      ->needs(all);
  command->add_flag("--force", options->force, "write NAME.menu.json even when it is there");
  command->add_flag("--as-sent", options->asSent,
                    "read a screen whose lines end in a bare LF as it is sent (a staircase), "
                    "instead of refusing it until `menu crlf` has written it with CR LF");
  AddScreenSize(*command, options->cols, options->rows);
  return {command, [options] {
            if (options->all) return RunNewAll(*options);
            if (options->name.empty()) throw UsageError("give NAME, or --all");
            return RunNew(*options);
          }};
}

}  // namespace app::tools
