/*
 * Plans a one-row rectangle over each usable option's text, widens the rectangles of a stacked
 * list to common edges, then turns them into records relative to the texts' anchors. Two screens
 * are in play: texts and anchors come from the one before the prompt, while rectangles and colours
 * belong to the one after it. Options that get no block, or a doubtful one, are reported through
 * `warn` along the way.
 */
#include "app/tools/glm/auto_blocks.h"

#include <algorithm>
#include <set>

#include "app/tools/formats/cp437.h"
#include "app/tools/glm/checks/highlight_colour.h"
#include "app/tools/glm/checks/lists.h"
#include "app/tools/glm/checks/screen_faults.h"

namespace app::tools {

namespace {

// `anchor` is the position before the prompt and `rect` the one after it; the gap between them
// becomes the record's offsets.
struct Planned {
  size_t item = 0;
  Anchor anchor;
  checks::Rect rect;  // on the caller's screen
};

}  // namespace

std::vector<AutoBlock> PlanAutoBlocks(const MenuPlace& place,
                                      const std::vector<lightbar::MenuItem>& items,
                                      const CallerScreen& shown, uint8_t colour,
                                      const AutoWarning& warn) {
  const MenuScreen& screen = shown.before;
  // The module finds the texts before the prompt; a prompt that scrolls the screen moves them
  // up, so the blocks go as many rows above the texts.
  const int moved = std::max(shown.scrolledRows, 0);
  std::vector<Planned> planned;
  std::set<uint8_t> done;
  for (size_t i = 0; i < items.size(); ++i) {
    const uint8_t hotkey = items[i].hotkey();
    // The hotkey is claimed before the tests below, so when its first option gets no block, a
    // later option with the same hotkey does not step in. That matches RecordAnchor, which also
    // takes the first item.
    if (hotkey < 0x20 || hotkey >= 0x80 || !done.insert(hotkey).second) continue;
    // `items` must be the list the screen was drawn with, since texts and anchors are looked up by
    // the same index.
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
    // A text on row 2 with two rows scrolled away would land on row 0, above the screen.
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
    // On a 132-column screen a text of 12 characters at column 120 would end at 131; it is cut to
    // 127, which leaves a block 8 wide.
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
  // Rectangle m belongs to planned[m], so the indexes StackedLists returns fit both vectors.
  for (const Planned& p : planned) rects.push_back(p.rect);
  for (const auto& list : checks::StackedLists(rects)) {
    // Both edges start at the opposite side of the screen, so the first member replaces them.
    int left = place.cols, right = 1;
    for (const size_t m : list) {
      left = std::min(left, rects[m].left);
      right = std::max(right, rects[m].right);
    }
    const auto widened = [&](size_t m) {
      return checks::Rect{left, rects[m].top, right, rects[m].bottom};
    };
    // Members of the list itself are passed over, as no two of them share a row. With edges 5 to
    // 20, an option at 18 to 30 on a member's row stops the widening, because 18 <= 20 and 5 <=
    // 30.
    bool clear = true;  // the wider blocks stay off the other options' blocks
    for (const size_t m : list)
      for (size_t other = 0; other < rects.size(); ++other)
        if (std::find(list.begin(), list.end(), other) == list.end() &&
            rects[other].top == rects[m].top && rects[other].left <= right &&
            left <= rects[other].right)
          clear = false;
    if (!clear) {
      const size_t first = planned[list.front()].item;
      warn(items[first].hotkey(), items[first].text(),
           "its column's blocks would run into other options: they keep their own edges, "
           "so Down and Up may skip some");
      continue;
    }
    // Only the rectangle changes; the anchor stays on the option's own text, which is why offsets
    // can be negative.
    for (const size_t m : list) planned[m].rect = widened(m);
  }

  std::vector<AutoBlock> blocks;
  for (const Planned& p : planned) {
    AutoBlock block;
    block.record.hotkey = items[p.item].hotkey();
    // The colour is chosen after widening, since the wider block may cover cells that the text
    // alone did not.
    block.record.colour = checks::PickHighlight(
        colour, checks::CoveredCells(shown.after, place.cols, place.rows, p.rect));
    block.record.relative = 1;
    // The offsets undo what ResolveCorners adds. With the anchor at column 10, row 12, and a block
    // from 8 to 25 on row 11 after a one-row scroll, they are -2, 15 and -1.
    block.record.col1 = static_cast<int8_t>(p.rect.left - p.anchor.col);
    block.record.col2 = static_cast<int8_t>(p.rect.right - p.anchor.col);
    block.record.row1 = block.record.row2 = static_cast<int8_t>(p.rect.top - p.anchor.row);
    block.text = screen.shownTexts[p.item];
    block.anchor = p.anchor;
    block.width = p.rect.right - p.rect.left + 1;
    blocks.push_back(std::move(block));
  }
  return blocks;
}

}  // namespace app::tools
