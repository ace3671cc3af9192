/*
 * Paints a screen on a board::Board that has no caller, copies its cells into a vector and
 * searches them for the options' texts. MenuAndGlobalItems sets the order of the items;
 * DrawMenuScreen returns texts and anchors in that same order, and RecordAnchor and ResolveCorners
 * pair them with the items again by index. Columns and rows count from 1, while an index into the
 * cells counts from 0.
 */
#include "app/tools/formats/screen_view.h"

#include <algorithm>
#include <filesystem>

#include "app/tools/formats/menu_file.h"
#include "board/board.h"
#include "board/menu_files/menu_screen.h"

namespace app::tools {

namespace {

// The input driver for a board nobody is connected to: it answers false to both calls and so never
// supplies a key.
class NoCaller : public board::InputDriver {
 public:
  bool awaitInput(board::Board&) override { return false; }
  bool idle(board::Board&) override { return false; }
};

void AddItems(const std::string& path, std::vector<lightbar::MenuItem>& items) {
  std::error_code error;
  // With the error_code overload a failed lookup does not throw; it counts as a missing file and
  // adds nothing.
  if (!std::filesystem::exists(path, error)) return;
  const MenuFile file = ReadMenuFile(path);
  items.insert(items.end(), file.items.begin(), file.items.end());
}

}  // namespace

std::vector<lightbar::MenuItem> MenuAndGlobalItems(const MenuPlace& place) {
  std::vector<lightbar::MenuItem> items;
  // The menu's own items must come first: lookups by hotkey take the first match, so they win over
  // global ones.
  AddItems(place.directory + place.name + ".PBM", items);
  AddItems(place.directory + "GLOBAL.PBM", items);
  return items;
}

namespace {
bool SameCharacter(uint16_t cell, char c) {
  const auto code = static_cast<uint8_t>(c);
  // The mask drops the attribute, so colour plays no part in a match.
  return code < 0x80 && (cell & 0xFF) == code;
}
}  // namespace

size_t CountOnScreen(const std::vector<uint16_t>& cells, const std::string& text) {
  if (text.empty()) return cells.size();
  size_t count = 0;
  // Each search resumes one cell after the last match, not after its end, so "aa" counts twice in
  // "aaa".
  for (auto at = cells.begin();; ++at) {
    at = std::search(at, cells.end(), text.begin(), text.end(), SameCharacter);
    if (at == cells.end()) return count;
    ++count;
  }
}

long FindOnScreen(const std::vector<uint16_t>& cells, const std::string& text) {
  const auto same = SameCharacter;
  const auto found = std::search(cells.begin(), cells.end(), text.begin(), text.end(), same);
  // An empty text is found at index 0 even when there are no cells.
  if (found == cells.end() && !text.empty()) return -1;
  return found - cells.begin();
}

std::vector<uint16_t> DrawScreenFile(const std::vector<uint8_t>& bytes, int cols, int rows) {
  board::BoardSettings settings;
  settings.cols = cols;
  settings.rows = rows;
  board::RealClock clock;
  board::NoLine line;
  NoCaller caller;
  board::Board host(settings, clock, line, caller);
  host.console().setColor(0x07);
  host.console().clearScreen();
  host.console().sendRaw(board::StripScreenFile(bytes));
  std::vector<uint16_t> cells;
  for (int row = 1; row <= rows; ++row)
    for (int col = 1; col <= cols; ++col) cells.push_back(host.machine().screen.cell(col, row));
  return cells;
}

MenuScreen DrawMenuScreen(const MenuPlace& place, const std::vector<lightbar::MenuItem>& items) {
  board::BoardSettings settings;
  settings.menuDirectory = place.directory;
  settings.menuName = place.name;
  settings.cols = place.cols;
  settings.rows = place.rows;
  board::RealClock clock;
  board::NoLine line;
  NoCaller caller;
  board::Board host(settings, clock, line, caller);
  board::ShowMenuScreen(host);

  MenuScreen screen;
  screen.cols = place.cols;
  screen.rows = place.rows;
  for (int row = 1; row <= place.rows; ++row)
    for (int col = 1; col <= place.cols; ++col)
      screen.cells.push_back(host.machine().screen.cell(col, row));
  for (const auto& item : items) {
    screen.shownTexts.push_back(board::ShownItemText(host, item.text()));
    // Index 85 on 80 columns becomes column 85 % 80 + 1 = 6, row 85 / 80 + 1 = 2.
    const long at = FindOnScreen(screen.cells, screen.shownTexts.back());
    screen.anchors.push_back(at < 0 ? Anchor{}
                                    : Anchor{static_cast<int>(at % place.cols) + 1,
                                             static_cast<int>(at / place.cols) + 1});
  }
  return screen;
}

Anchor RecordAnchor(const lightbar::HighlightRecord& record,
                    const std::vector<lightbar::MenuItem>& items,
                    const std::vector<Anchor>& anchors) {
  for (size_t i = 0; i < items.size() && i < anchors.size(); ++i)
    if (items[i].hotkey() == record.hotkey) return anchors[i];
  return {};
}

Corners ResolveCorners(const lightbar::HighlightRecord& record,
                       const std::vector<lightbar::MenuItem>& items,
                       const std::vector<Anchor>& anchors) {
  Anchor anchor;
  // An absolute record keeps the (0, 0) anchor, so adding it leaves the corners as they were.
  if (record.relative != 0) anchor = RecordAnchor(record, items, anchors);
  const auto add = [](int8_t value, int base) {
    // The sum wraps as a signed byte: 100 + 40 = 140 comes out as -116, while -2 + 10 gives 8.
    return static_cast<int>(static_cast<int8_t>(static_cast<uint8_t>(value + base)));
  };
  return {add(record.col1, anchor.col), add(record.row1, anchor.row), add(record.col2, anchor.col),
          add(record.row2, anchor.row)};
}

}  // namespace app::tools
