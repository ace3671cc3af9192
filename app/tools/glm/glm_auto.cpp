#include "app/tools/glm/glm_auto.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <set>

#include "app/caller_options.h"
#include "app/tools/formats/caller_screen.h"
#include "app/tools/formats/colour_words.h"
#include "app/tools/formats/colours.h"
#include "app/tools/formats/cp437.h"
#include "app/tools/formats/file_io.h"
#include "app/tools/formats/glm_file.h"
#include "app/tools/formats/json_source.h"
#include "app/tools/formats/screen_view.h"
#include "app/tools/glm/checks/highlight_colour.h"
#include "app/tools/glm/checks/lists.h"
#include "app/tools/glm/checks/screen_faults.h"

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
  const MenuScreen& screen = shown.before;
  const auto warn = [&](uint8_t hotkey, std::string_view text, const std::string& what) {
    std::cerr << "lightbar glm auto: warning: option " << DescribeHotkey(hotkey) << " "
              << QuotedText(text) << ": " << what << "\n";
  };
  // The module finds the texts before the prompt; a prompt that scrolls the screen moves them
  // up, so the blocks go as many rows above the texts.
  const int moved = std::max(shown.scrolledRows, 0);
  if (shown.scrolledRows < 0)
    std::cerr << "lightbar glm auto: warning: the prompt clears or redraws the screen: the "
                 "blocks stand over the texts as they were before it\n";
  else if (moved > 0)
    std::cerr << "lightbar glm auto: note: the prompt scrolls the screen up " << moved
              << (moved == 1 ? " row" : " rows") << ": each block stands that far above the "
              << "place where the module finds its text, over the text as the caller sees it\n";

  struct Planned {
    size_t item = 0;
    Anchor anchor;
    checks::Rect rect;  // on the caller's screen
  };
  std::vector<Planned> planned;
  std::set<uint8_t> done;
  for (size_t i = 0; i < items.size(); ++i) {
    const uint8_t hotkey = items[i].hotkey();
    if (hotkey < 0x20 || hotkey >= 0x80 || !done.insert(hotkey).second) continue;
    const std::string& shownText = screen.shownTexts[i];
    const Anchor anchor = screen.anchors[i];
    if (shownText.empty() || anchor.col == 0) {
      warn(hotkey, items[i].text(),
           shownText.empty() ? "no text to stand over: no block; mark one in edit mode"
                             : "its text is not on the screen: no block; mark one in edit mode");
      continue;
    }
    if (anchor.col > checks::kMaxCornerColumn) {
      warn(hotkey, items[i].text(),
           "its text starts past column 127, where no record's corners reach (they are signed "
           "bytes): no block; move the text left");
      continue;
    }
    if (anchor.row - moved < 1) {
      warn(hotkey, items[i].text(),
           "the prompt scrolls its text off the top of the screen: no block");
      continue;
    }
    if (CountOnScreen(screen.cells, shownText) > 1)
      warn(hotkey, items[i].text(),
           "its text stands more than once on the screen: the block "
           "follows the first");
    if (hotkey >= 'a' && hotkey <= 'z')
      warn(hotkey, items[i].text(),
           "a lower-case hotkey is never typed (the key waits give "
           "upper case)");
    if (checks::ShownToAnotherCaller(place, std::string(items[i].text())) != shownText)
      warn(hotkey, items[i].text(),
           "its text differs from caller to caller (a macro or code): the block follows it "
           "only where it stands as it does for the tools' made-up caller");
    // Over the text, to the end of its row and column 127 at most.
    int right = std::min<int>(anchor.col + static_cast<int>(shownText.size()) - 1, place.cols);
    if (right > checks::kMaxCornerColumn) {
      right = checks::kMaxCornerColumn;
      warn(hotkey, items[i].text(),
           "its text runs past column 127, where no record's corners reach: the block ends "
           "there");
    }
    const int row = anchor.row - moved;
    planned.push_back({i, anchor, {anchor.col, row, right, row}});
  }

  // The options of one list share their left edge and width, so that Down and Up, which prefer
  // the block straight below or above, go down the list in order.
  std::vector<checks::Rect> rects;
  for (const Planned& p : planned) rects.push_back(p.rect);
  for (const auto& list : checks::StackedLists(rects)) {
    int left = place.cols, right = 1;
    for (const size_t m : list) {
      left = std::min(left, rects[m].left);
      right = std::max(right, rects[m].right);
    }
    const auto widened = [&](size_t m) {
      return checks::Rect{left, rects[m].top, right, rects[m].bottom};
    };
    bool clear = true;  // the wider blocks stay off the other options' blocks
    for (const size_t m : list)
      for (size_t other = 0; other < rects.size(); ++other)
        if (std::find(list.begin(), list.end(), other) == list.end() &&
            rects[other].top == rects[m].top && rects[other].left <= right &&
            left <= rects[other].right)
          clear = false;
    if (!clear) {
      std::cerr << "lightbar glm auto: warning: the list of "
                << QuotedText(screen.shownTexts[planned[list.front()].item])
                << " runs into other options: its blocks keep their own edges\n";
      continue;
    }
    for (const size_t m : list) planned[m].rect = widened(m);
  }

  GlmFile file;
  for (const Planned& p : planned) {
    const uint8_t hotkey = items[p.item].hotkey();
    lightbar::HighlightRecord record;
    record.hotkey = hotkey;
    record.colour = checks::PickHighlight(
        colour, checks::CoveredCells(shown.after, place.cols, place.rows, p.rect));
    record.relative = 1;
    record.col1 = static_cast<int8_t>(p.rect.left - p.anchor.col);
    record.col2 = static_cast<int8_t>(p.rect.right - p.anchor.col);
    record.row1 = record.row2 = static_cast<int8_t>(p.rect.top - p.anchor.row);
    GlmFile::RecordBytes bytes = {};
    record.toBytes(bytes);
    file.records.push_back(bytes);
    const int width = p.rect.right - p.rect.left + 1;
    std::cout << ShownCharacter(hotkey) << "  " << QuotedText(screen.shownTexts[p.item]) << " at ("
              << p.anchor.col << "," << p.anchor.row << "), " << width
              << (width == 1 ? " cell" : " cells");
    if (record.colour != colour)
      std::cout << ", " << ColourName(record.colour >> 4) << " (" << Hex2(record.colour)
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
