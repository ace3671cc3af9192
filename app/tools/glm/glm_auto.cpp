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
#include "app/tools/formats/screen_view.h"
#include "app/tools/glm/auto_blocks.h"
#include "app/tools/menu/art_analysis.h"

namespace app::tools {

namespace {

struct AutoOptions {
  std::string name;
  std::string menus;
  std::string colour = "blue";
  bool force = false;
  std::string module;
  int cols = 80;
  int rows = 25;
};

int RunAuto(const AutoOptions& options) {
  const MenuPlace place = MenuPlaceFrom(options.menus, options.name, options.cols, options.rows);
  uint8_t colour = 0;
  try {
    colour = HighlightColourFromJson(options.colour, "--colour");
  } catch (const std::exception& error) {
    throw UsageError(error.what());
  }
  RequireMenuFile(place, ".PBM", "menu file (write it with menu make)");
  const std::string output = place.file(".GLM");
  if (!options.force && place.has(".GLM"))
    throw Failure(output + ": already there; give --force to write it anew");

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

}  // namespace

SubcommandRun AddGlmAutoCommand(CLI::App& glm) {
  auto options = std::make_shared<AutoOptions>();
  CLI::App* command = glm.add_subcommand(
      "auto",
      "write a first NAME.GLM: one relative block over each option's text as the caller sees "
      "it, in a colour that stands out there, the blocks of a list of one left edge and width");
  command->add_option("NAME", options->name, "the menu's name (NAME.PBM, NAME.ANS)")->required();
  command->add_option("--menus", options->menus, "the menu directory")->required();
  command->add_option("--colour", options->colour,
                      "the blocks' background in words (default blue)");
  command->add_flag("--force", options->force, "write NAME.GLM even when it is there");
  command->add_option(
      "--module", options->module,
      "the module that shows the prompt (default: lightbar.pex beside the program)");
  AddScreenSize(*command, options->cols, options->rows);
  return {command, [options] { return RunAuto(*options); }};
}

}  // namespace app::tools
