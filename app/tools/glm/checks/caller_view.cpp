/*
 * Gathers in one CallerView what the checks need: the items with printable names, the screens, and
 * the file's records with their corners made absolute. The items are read first, because both the
 * drawing of the screens and the resolving of corners depend on them. Records keep their index in
 * the file, so the numbers in `lit` and in the findings refer to the file's own order.
 */
#include "app/tools/glm/checks/caller_view.h"

#include <algorithm>

#include "app/tools/formats/file_io.h"
#include "app/tools/formats/menu_file.h"
#include "module/menu/hotkey_list.h"

namespace app::tools::checks {

std::optional<size_t> CallerView::itemFor(uint8_t hotkey) const {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].hotkey() == hotkey) return i;
  return std::nullopt;
}

// A record may give its corners in either order; columns 20 and 5 become left 5, right 20.
Rect CallerView::block(size_t record) const {
  const lightbar::HighlightRecord& r = records[record];
  return {std::min<int>(r.col1, r.col2), std::min<int>(r.row1, r.row2),
          std::max<int>(r.col1, r.col2), std::max<int>(r.row1, r.row2)};
}

// The position must satisfy onScreen, as the index is not checked. Column 3 of row 2 on 80 columns
// is index 82.
uint16_t CallerView::cellAfter(int col, int row) const {
  return screen.after[static_cast<size_t>((row - 1) * place.cols + (col - 1))];
}

uint16_t CallerView::cellBefore(int col, int row) const {
  return screen.before.cells[static_cast<size_t>((row - 1) * place.cols + (col - 1))];
}

GlmFinding CallerView::about(size_t record, GlmFinding::Kind kind, std::string check,
                             std::string text, std::string sees, std::string fix) const {
  GlmFinding finding;
  finding.kind = kind;
  finding.record = record;
  finding.hotkey = records[record].hotkey;
  finding.text = std::move(text);
  finding.check = std::move(check);
  finding.sees = std::move(sees);
  finding.fix = std::move(fix);
  return finding;
}

CallerView ViewForCaller(const GlmFile& file, const MenuPlace& place,
                         const std::string& modulePath) {
  CallerView view;
  view.place = place;
  RequireMenuFile(place, ".PBM", "menu file");
  // The count of the menu's own items tells where the global ones begin: with 4 of them, index 5
  // is named GLOBAL.PBM item #2.
  const size_t own = ReadMenuFile(place.file(".PBM")).items.size();
  view.items = MenuAndGlobalItems(place);
  for (size_t i = 0; i < view.items.size(); ++i)
    view.itemNames.push_back(i < own ? place.name + ".PBM item #" + std::to_string(i + 1)
                                     : "GLOBAL.PBM item #" + std::to_string(i - own + 1));
  view.screen = ShowToCaller(place, view.items, modulePath);
  for (const auto& item : view.items)
    if (item.hotkey() >= 0x20) view.hotkeyList += static_cast<char>(item.hotkey());
  view.hotkeyList += lightbar::kNormalTail;
  std::vector<uint8_t> seen;
  for (size_t i = 0; i < file.records.size(); ++i) {
    lightbar::HighlightRecord r = file.record(i);
    // Anchors come from the screen before the prompt, so scrolling does not shift the records.
    const Corners c = ResolveCorners(r, view.items, view.screen.before.anchors);
    r.col1 = static_cast<int8_t>(c.col1);
    r.row1 = static_cast<int8_t>(c.row1);
    r.col2 = static_cast<int8_t>(c.col2);
    r.row2 = static_cast<int8_t>(c.row2);
    // The corners are absolute now; leaving the flag set would invite adding the anchor a second
    // time.
    r.relative = 0;
    view.records.push_back(r);
    // A hotkey counts as seen whether or not its record can be lit, so only the first record of a
    // hotkey can enter `lit`.
    const bool first = std::find(seen.begin(), seen.end(), r.hotkey) == seen.end();
    seen.push_back(r.hotkey);
    if (first && r.hotkey >= 0x20 && r.hotkey < 0x80 && view.itemFor(r.hotkey))
      view.lit.push_back(i);
  }
  return view;
}

}  // namespace app::tools::checks
