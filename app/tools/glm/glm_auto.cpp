#include "app/tools/glm/glm_auto.h"

#include <iostream>
#include <memory>
#include <set>

#include "app/tools/formats/colour_words.h"
#include "app/tools/formats/cp437.h"
#include "app/tools/formats/file_io.h"
#include "app/tools/formats/glm_file.h"
#include "app/tools/formats/screen_view.h"
#include "app/tools/menu/art_analysis.h"

namespace app::tools {

namespace {

struct AutoOptions {
  std::string name;
  std::string menus;
  std::string colour = "blue";
  bool force = false;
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
  const MenuScreen screen = DrawMenuScreen(place, items);
  for (const std::string& note : MenuScreenNotes(place))
    std::cerr << "lightbar glm auto: note: " << place.file(".ANS") << ": " << note << "\n";
  GlmFile file;
  std::set<uint8_t> done;
  const auto warn = [&](uint8_t hotkey, std::string_view text, const std::string& what) {
    std::cerr << "lightbar glm auto: warning: option " << DescribeHotkey(hotkey) << " "
              << QuotedText(text) << ": " << what << "\n";
  };
  for (size_t i = 0; i < items.size(); ++i) {
    const uint8_t hotkey = items[i].hotkey();
    if (hotkey < 0x20 || hotkey >= 0x80 || !done.insert(hotkey).second) continue;
    const std::string& shown = screen.shownTexts[i];
    const Anchor anchor = screen.anchors[i];
    if (shown.empty() || anchor.col == 0) {
      warn(hotkey, items[i].text(),
           shown.empty() ? "no text to stand over: no block; mark one in edit mode"
                         : "its text is not on the screen: no block; mark one in edit mode");
      continue;
    }
    if (CountOnScreen(screen.cells, shown) > 1)
      warn(hotkey, items[i].text(),
           "its text stands more than once on the screen: the block "
           "follows the first");
    if (hotkey >= 'a' && hotkey <= 'z')
      warn(hotkey, items[i].text(),
           "a lower-case hotkey is never typed (the key waits give "
           "upper case)");
    // Over the text, to the end of its row at most.
    const int length = std::min<int>(static_cast<int>(shown.size()), place.cols - anchor.col + 1);
    lightbar::HighlightRecord record;
    record.hotkey = hotkey;
    record.colour = colour;
    record.relative = 1;
    record.col2 = static_cast<int8_t>(std::min(length - 1, 127));
    GlmFile::RecordBytes bytes = {};
    record.toBytes(bytes);
    file.records.push_back(bytes);
    std::cout << ShownCharacter(hotkey) << "  " << QuotedText(shown) << " at (" << anchor.col << ","
              << anchor.row << "), " << length << (length == 1 ? " cell" : " cells") << "\n";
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
      "auto", "write a first NAME.GLM: one relative block over each option's text on the screen");
  command->add_option("NAME", options->name, "the menu's name (NAME.PBM, NAME.ANS)")->required();
  command->add_option("--menus", options->menus, "the menu directory")->required();
  command->add_option("--colour", options->colour,
                      "the blocks' background in words (default blue)");
  command->add_flag("--force", options->force, "write NAME.GLM even when it is there");
  AddScreenSize(*command, options->cols, options->rows);
  return {command, [options] { return RunAuto(*options); }};
}

}  // namespace app::tools
