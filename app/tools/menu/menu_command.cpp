// `lightbar menu show|make`: what a host menu file offers and to whom, and menu files made from
// JSON with the fields the module reads.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/commands.h"
#include "app/menu_place.h"
#include "app/tools/formats/access_words.h"
#include "app/tools/formats/colours.h"
#include "app/tools/formats/cp437.h"
#include "app/tools/formats/file_checks.h"
#include "app/tools/formats/file_io.h"
#include "app/tools/formats/json_source.h"
#include "app/tools/formats/menu_directory.h"
#include "app/tools/formats/menu_file.h"
#include "app/tools/menu/menu_crlf.h"
#include "app/tools/menu/menu_new.h"
#include "app/tools/tool_options.h"
#include "board/actions/action_check.h"
#include "board/actions/menu_action.h"

namespace app::tools {

namespace {

using lightbar::MenuHeader;
using lightbar::MenuItem;

struct ShowOptions {
  std::string file;
  std::string doors;
  bool json = false;
};

struct MakeOptions {
  std::string source;
  std::string output;
  std::string menus;
  bool all = false;
};

std::string ColourLine(const char* what, uint8_t stored) {
  const uint8_t attribute = MenuColourToAttribute(stored);
  return std::string("  ") + what + " stored " + Hex2(stored) + " -> attribute " + Hex2(attribute) +
         " (" + AttributeName(attribute) + ")\n";
}

// Where the option leads, and why it leads nowhere when it does ("" without an action).
std::string ActionWords(const std::string& path, const MenuItem& item,
                        const std::set<std::string>* doors) {
  const auto action = board::ReadAction(item.bytes);
  if (!action) return "";
  const std::string text = board::ActionText(*action);
  std::string words = "  -> " + text;
  const std::string directory = std::filesystem::path(path).parent_path().string();
  if (const std::string why =
          board::CheckActionTarget(directory.empty() ? "." : directory, *action, doors);
      !why.empty())
    words += "  (points nowhere: " + why + ")";
  return words;
}

void PrintMenu(const std::string& path, const MenuFile& file, const std::set<std::string>* doors) {
  std::cout << path << ": " << file.items.size() << (file.items.size() == 1 ? " item" : " items")
            << "\n";
  const MenuHeader& header = file.header;
  if (header.prompt().empty())
    std::cout << "prompt: none (not shown)\n";
  else
    std::cout << "prompt: " << QuotedText(header.prompt()) << "\n";
  std::cout << ColourLine("colour          ", header.promptColour());
  std::cout << ColourLine("highlight colour", header.promptHighlightColour());
  for (size_t i = 0; i < file.items.size(); ++i) {
    const MenuItem& item = file.items[i];
    char number[32];
    std::snprintf(number, sizeof number, "#%-3zu", i + 1);
    std::cout << number << DescribeHotkey(item.hotkey()) << "  " << QuotedText(item.text()) << "  "
              << AccessInWords(item.access()) << ActionWords(path, item, doors);
    if (item.hotkey() < 0x20) std::cout << "  (never offered: hotkey below 0x20)";
    std::cout << "\n";
  }
  if (!file.trailing.empty())
    std::cout << "trailing " << file.trailing.size() << " bytes at byte "
              << MenuHeader::kSize + file.items.size() * MenuItem::kSize
              << ": a partial item, which no reader takes\n";
}

int RunShow(const ShowOptions& options) {
  const MenuFile file =
      MenuFile::FromBytes(ReadCheckedFile(options.file, "menu", "menu show"), options.file);
  std::optional<std::set<std::string>> doors;
  if (!options.doors.empty()) doors = DoorNames(options.doors);
  if (options.json)
    std::cout << file.toJson().dump(2) << "\n";
  else
    PrintMenu(options.file, file, doors ? &*doors : nullptr);
  return 0;
}

// make --all: NAME.PBM from each NAME.menu.json of the directory; a source with a fault is named
// and the others are made.
int RunMakeAll(const MakeOptions& options) {
  const char* const tool = "lightbar menu make";
  const MenuPlace place = MenuPlaceFrom(options.menus, "GLOBAL");
  const DirectoryFiles found = FilesEnding(place.directory, ".menu.json", tool);
  size_t faults = found.skipped;
  for (const DirectoryFile& source : found.files) {
    const std::string output = place.directory + source.name + ".PBM";
    try {
      MakeFromSource<MenuFile>(source.path, output);
      std::cout << "wrote " << output << "\n";
    } catch (const Failure& failure) {
      std::cerr << tool << ": skipped " << ShownName(source.path) << ": " << failure.what() << "\n";
      ++faults;
    }
  }
  if (found.files.empty() && faults == 0) {
    std::cerr << tool << ": " << place.directory << ": no menu source (NAME.menu.json) there\n";
    return 1;
  }
  return faults == 0 ? 0 : 1;
}

}  // namespace

CommandRunner AddMenuCommand(CLI::App& program) {
  auto show = std::make_shared<ShowOptions>();
  auto make = std::make_shared<MakeOptions>();
  CLI::App* menu = program.add_subcommand("menu", "list and write host menu files (NAME.PBM)");
  menu->require_subcommand(1);

  CLI::App* showCommand = menu->add_subcommand(
      "show", "list a menu file's prompt and items with their access conditions");
  showCommand->add_option("FILE", show->file, "the menu file")->required();
  showCommand->add_flag("--json", show->json,
                        "print the file as JSON: the source form of menu make");
  showCommand
      ->add_option("--doors", show->doors,
                   "the doors file of serve: door actions are checked against it")
      ->option_text("FILE");

  CLI::App* makeCommand = menu->add_subcommand(
      "make",
      "write a menu file from its JSON source (the fields the module reads; other bytes zero)");
  auto* source = makeCommand->add_option("SOURCE", make->source,
                                         "the JSON source (as menu show --json prints it)");
  auto* output = makeCommand->add_option("-o,--output", make->output, "the menu file to write");
  source->needs(output);
  output->needs(source);
  auto* makeAll = makeCommand->add_flag(
      "--all", make->all, "NAME.PBM from every NAME.menu.json of the directory --menus names");
  makeAll->excludes(source);
  makeCommand->add_option("--menus", make->menus, "with --all: the menu directory")->needs(makeAll);
  makeAll->needs("--menus");

  const SubcommandRun newCommand = AddMenuNewCommand(*menu);
  const SubcommandRun crlfCommand = AddMenuCrlfCommand(*menu);
  const SubcommandRun recodeCommand = AddMenuRecodeCommand(*menu);

  return [=] {
    if (newCommand.command->parsed()) return newCommand.run();
    if (crlfCommand.command->parsed()) return crlfCommand.run();
    if (recodeCommand.command->parsed()) return recodeCommand.run();
    if (showCommand->parsed()) return RunShow(*show);
    if (make->all) return RunMakeAll(*make);
    if (make->source.empty()) throw UsageError("give SOURCE -o FILE, or --all --menus DIR");
    return MakeFromSource<MenuFile>(make->source, make->output);
  };
}

}  // namespace app::tools
