// Builders for the bytes of host menu files and highlight files in the menu tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "module/contract/bytes.h"
#include "module/contract/records.h"

namespace menu_test {

using lightbar::ItemAccess;
using lightbar::MenuItem;

// An item that every user may take at any time on any node.
inline MenuItem OpenItem(uint8_t hotkey, const std::string& text = "") {
  MenuItem item;
  // Copies no terminator, so a text of kTextSize or more characters fills the field to its last
  // byte.
  text.copy(reinterpret_cast<char*>(item.bytes.data() + MenuItem::kText),
            std::min(text.size(), MenuItem::kTextSize));
  item.bytes[MenuItem::kHotkey] = hotkey;
  // In a time frame a zero bit means closed, so an item left at zeros here would be offered at no
  // time.
  for (size_t i = 0; i < ItemAccess::kTimeFrameSize; ++i)
    item.bytes[MenuItem::kAccess + ItemAccess::kTimeFrame + i] = 0xFF;
  return item;
}

// The field is an offset within the access block, not within the item; callers add an index to
// reach a single byte of a table, as in kTimeFrame + 1.
inline void SetAccess8(MenuItem& item, size_t field, uint8_t value) {
  item.bytes[MenuItem::kAccess + field] = value;
}
// Stores the low byte first: 500 becomes F4 01.
inline void SetAccess16(MenuItem& item, size_t field, uint16_t value) {
  lightbar::WriteLE16(item.bytes, MenuItem::kAccess + field, value);
}
inline void SetAccess32(MenuItem& item, size_t field, uint32_t value) {
  lightbar::WriteLE32(item.bytes, MenuItem::kAccess + field, value);
}

inline std::string HeaderBytes(const std::string& prompt, uint8_t colour = 0x07,
                               uint8_t highlightColour = 0x0F) {
  std::string bytes(lightbar::MenuHeader::kSize, '\0');
  // Replaces as many bytes as it inserts, so the header keeps its size. The prompt has to fit its
  // field, or it would run into the bytes behind it.
  bytes.replace(lightbar::MenuHeader::kPrompt, prompt.size(), prompt);
  bytes[lightbar::MenuHeader::kPromptColour] = static_cast<char>(colour);
  bytes[lightbar::MenuHeader::kPromptHighlightColour] = static_cast<char>(highlightColour);
  return bytes;
}

// A menu file: header, the items, then `trailing` bytes of a partial item.
inline std::string MenuFileBytes(const std::string& prompt, const std::vector<MenuItem>& items,
                                 size_t trailing = 0) {
  std::string bytes = HeaderBytes(prompt);
  for (const MenuItem& item : items) bytes.append(item.bytes.begin(), item.bytes.end());
  // Has to be shorter than one item, or the loader would count it as another.
  bytes.append(trailing, 'x');
  return bytes;
}

// The bytes are in file order, with the colour second although it is the last parameter.
// Coordinates are cut to eight bits, so -1 is stored as 0xFF; the rest of the record stays zero.
inline std::string RecordBytes(uint8_t hotkey, int col1, int row1, int col2, int row2,
                               uint8_t relative = 0, uint8_t colour = 0x10) {
  std::string bytes(lightbar::HighlightRecord::kSize, '\0');
  const int values[] = {hotkey, colour, col1, row1, col2, row2, relative};
  for (size_t i = 0; i < 7; ++i) bytes[i] = static_cast<char>(static_cast<uint8_t>(values[i]));
  return bytes;
}

}  // namespace menu_test
