#include "app/tools/glm/glm_auto.h"

#include <iostream>
#include <memory>

#include "app/caller_options.h"
#include "app/tools/formats/caller_screen.h"
#include "app/tools/formats/colour_words.h"
#include "app/tools/formats/colours.h"
#include "app/tools/formats/cp437.h"
#include "app/tools/formats/file_io.h"
#include "app/tools/formats/glm_file.h"
#include "app/tools/formats/json_source.h"
#include "app/tools/formats/menu_directory.h"
#include "app/tools/formats/screen_view.h"
#include "app/tools/glm/auto_blocks.h"
#include "app/tools/menu/art_analysis.h"
#include "app/tools/menu/menu_source.h"

namespace app::tools {

namespace {

struct AutoOptions {
  std::string name;
  std::string menus;
  std::string colour = "blue";
  bool force = false;
  bool all = false;
  bool asSent = false;
  std::string module;
  int cols = 80;
  int rows = 25;
};

int RunAuto(const AutoOptions& options, const std::string& name, uint8_t colour) {
  const MenuPlace place = MenuPlaceFrom(options.menus, name, options.cols, options.rows);
  RequireMenuFile(place, ".PBM", "menu file (write it with menu make)");
  const std::string output = place.file(".GLM");
  if (!options.force && place.has(".GLM"))
    throw Failure(output + ": already there; give --force to write it anew");
  if (place.has(".ANS") && !options.asSent) {
    const std::string screen = place.file(".ANS");
    if (const std::string refusal = BareLfRefusal(ReadFileBytes(screen), screen); !refusal.empty())
      throw Failure(screen + ": " + refusal + "; nothing written");
  }

  const std::vector<lightbar::MenuItem> items = MenuAndGlobalItems(place);
  CallerOptions caller;
  caller.module = options.module;
  const CallerScreen shown = ShowToCaller(place, items, caller.modulePath());
  for (const std::string& note : MenuScreenNotes(place))
    std::cerr << "lightbar glm auto: note: " << place.file(".ANS") << ": " << note << "\n";
  const auto warn = [&](uint8_t hotkey, std::string_view text, const std::string& what) {
    std::cerr << "lightbar glm auto: warning: option " << DescribeHotkey(hotkey) << " "
              << QuotedText(text) << ": " << what << "\n";
  };
  const int moved = shown.scrolledRows;
  if (moved < 0)
    std::cerr << "lightbar glm auto: warning: the prompt clears or redraws the screen: the "
                 "blocks stand over the texts as they were before it\n";
  else if (moved > 0)
    std::cerr << "lightbar glm auto: note: the prompt scrolls the screen up " << moved
              << (moved == 1 ? " row" : " rows") << ": each block stands that far above the "
              << "place where the module finds its text, over the text as the caller sees it "
              << "(a block stored anew in edit mode, which finds the texts after the prompt, "
              << "lands that far low again); a screen that leaves the cursor above its last row "
              << "needs none of this\n";

  GlmFile file;
  for (const AutoBlock& block : PlanAutoBlocks(place, items, shown, colour, warn)) {
    GlmFile::RecordBytes bytes = {};
    block.record.toBytes(bytes);
    file.records.push_back(bytes);
    std::cout << ShownCharacter(block.record.hotkey) << "  " << QuotedText(block.text) << " at ("
              << block.anchor.col << "," << block.anchor.row << "), " << block.width
              << (block.width == 1 ? " cell" : " cells");
    if (block.record.colour != colour)
      std::cout << ", " << ColourName(block.record.colour >> 4) << " (" << Hex2(block.record.colour)
                << "): the wanted colour does not stand out there";
    std::cout << "\n";
  }
  WriteFileBytes(output, file.bytes());
  std::cout << "wrote " << output << ": " << file.records.size()
            << (file.records.size() == 1 ? " block" : " blocks") << "\n";
  return 0;
}

int RunAutoCommand(const AutoOptions& options) {
  uint8_t colour = 0;
  try {
    colour = HighlightColourFromJson(options.colour, "--colour");
  } catch (const std::exception& error) {
    throw UsageError(error.what());
  }
  if (!options.all) {
    if (options.name.empty()) throw UsageError("give NAME, or --all");
    return RunAuto(options, options.name, colour);
  }
  // --all: a highlight file for every menu file of the directory but GLOBAL.PBM.
  const char* const tool = "lightbar glm auto";
  const MenuPlace place = MenuPlaceFrom(options.menus, "GLOBAL");
  const DirectoryFiles found = FilesEnding(place.directory, ".PBM", tool);
  size_t faults = found.skipped, made = 0;
  for (const DirectoryFile& menu : found.files) {
    if (menu.name == "GLOBAL") continue;
    std::cout << menu.name << ":\n";
    try {
      RunAuto(options, menu.name, colour);
      ++made;
    } catch (const std::exception& error) {
      std::cerr << tool << ": skipped " << ShownName(menu.path) << ": " << error.what() << "\n";
      ++faults;
    }
  }
  if (made == 0 && faults == 0) {
    std::cerr << tool << ": " << place.directory << ": no menu file (NAME.PBM) there\n";
    return 1;
  }
  return faults == 0 ? 0 : 1;
}

}  // namespace

SubcommandRun AddGlmAutoCommand(CLI::App& glm) {
  auto options = std::make_shared<AutoOptions>();
  CLI::App* command = glm.add_subcommand(
      "auto",
      "write a first NAME.GLM: one relative block over each option's text as the caller sees "
      "it, in a colour that stands out there, the blocks of a list of one left edge and width");
  auto* name = command->add_option("NAME", options->name, "the menu's name (NAME.PBM, NAME.ANS)");
  command
      ->add_flag("--all", options->all,
                 "a NAME.GLM for every menu file NAME.PBM of the directory (but GLOBAL.PBM)")
      ->excludes(name);
  command->add_flag("--as-sent", options->asSent,
                    "make the blocks for a screen whose lines end in a bare LF as it is sent (a "
                    "staircase), instead of refusing it until `menu crlf` has written it anew");
  command->add_option("--menus", options->menus, "the menu directory")->required();
  command->add_option("--colour", options->colour,
                      "the blocks' background in words (default blue)");
  command->add_flag("--force", options->force, "write NAME.GLM even when it is there");
  command->add_option(
      "--module", options->module,
      "the module that shows the prompt (default: lightbar.pex beside the program)");
  AddScreenSize(*command, options->cols, options->rows);
  return {command, [options] { return RunAutoCommand(*options); }};
}

}  // namespace app::tools
