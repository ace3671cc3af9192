// The menu screen as the host shows it before a call, and where the options' texts stand on it:
// what `preview` paints and `glm check` measures relative blocks against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/menu_place.h"
#include "module/contract/records.h"

namespace app::tools {

struct Anchor {
  int col = 0;  // from 1; 0: the text is not on the screen
  int row = 0;
  bool operator==(const Anchor&) const = default;
};

struct MenuScreen {
  int cols = 0;
  int rows = 0;
  std::vector<uint16_t> cells;  // row after row: character in the low byte, attribute in the high
  std::vector<Anchor> anchors;  // one for each item given to DrawMenuScreen
  std::vector<std::string> shownTexts;  // each item's text as the host shows it
};

// The menu's items, then GLOBAL.PBM's, as the module reads them. A missing file gives no items;
// an unreadable or truncated one throws Failure.
std::vector<lightbar::MenuItem> MenuAndGlobalItems(const MenuPlace& place);

// The cells of a screen file (an .ANS, SAUCE record and all) drawn on a clear screen of this size.
std::vector<uint16_t> DrawScreenFile(const std::vector<uint8_t>& bytes, int cols, int rows);

// Draws the menu screen on a host stand-in with no caller, and finds each item's text on it.
MenuScreen DrawMenuScreen(const MenuPlace& place, const std::vector<lightbar::MenuItem>& items);

// The first cell of the first occurrence of `text` in the screen's characters, rows joined end
// to end; characters of 0x80 and above match nothing. -1 when it is not there.
long FindOnScreen(const std::vector<uint16_t>& cells, const std::string& text);
// How many times `text` stands there, overlapping occurrences counted, compared as above.
size_t CountOnScreen(const std::vector<uint16_t>& cells, const std::string& text);

// The corners of a record on the screen: a relative record is added, in 8-bit arithmetic, to the
// anchor of the first item with its hotkey ((0, 0) when there is none).
struct Corners {
  int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
};
Corners ResolveCorners(const lightbar::HighlightRecord& record,
                       const std::vector<lightbar::MenuItem>& items,
                       const std::vector<Anchor>& anchors);
// The anchor a relative record takes; (0, 0) when no item has its hotkey.
Anchor RecordAnchor(const lightbar::HighlightRecord& record,
                    const std::vector<lightbar::MenuItem>& items,
                    const std::vector<Anchor>& anchors);

}  // namespace app::tools
