#include "module/menu/item_text.h"

#include <algorithm>

#include "module/host/host.h"
#include "module/menu/screen_search.h"
#include "module/menu/text_codes.h"

namespace lightbar {

std::string ApplyItemCodes(std::string_view text) {
  std::string out;
  TextCodes codes;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ';' || c == '^') continue;
    if (c == '\\') {
      if (i + 1 >= text.size()) break;  // a '\' at the end ends the text
      ++i;                              // the character after it goes too
      continue;
    }
    if (!codes.put(text, i, out)) out += c;
  }
  return out;
}

long FindTextOnScreen(std::span<const uint8_t> cells, std::string_view text) {
  // Two bytes a cell: only the character byte counts.
  return FindFirstOccurrence(
      cells.size() / 2, [cells](size_t cell) { return cells[2 * cell]; }, text);
}

ScreenAnchor LocateItemText(const LocalScreen& screen, std::string_view text) {
  const std::string shown = HostExpandMacros(ApplyItemCodes(text), kMacroLimit);
  const long at = FindTextOnScreen(screen.cells(), shown);
  if (at < 0) return {};
  const long cols = std::max(screen.cols(), 1);
  return {static_cast<uint8_t>(at % cols + 1), static_cast<uint8_t>(at / cols + 1)};
}

}  // namespace lightbar
