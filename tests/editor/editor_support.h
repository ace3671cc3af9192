// Building highlight records, menu items and screen expectations for the editor's tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "module/contract/records.h"
#include "support/hex.h"

namespace editor_test {

// A 128-byte record; `reserved` fills bytes 7 to 127.
inline std::string Record(uint8_t hotkey, uint8_t colour, int c1, int r1, int c2, int r2,
                          uint8_t relative = 0, uint8_t reserved = 0) {
  std::string bytes(lightbar::HighlightRecord::kSize, static_cast<char>(reserved));
  const int fields[] = {hotkey, colour, c1, r1, c2, r2, relative};
  for (size_t i = 0; i < 7; ++i) bytes[i] = static_cast<char>(static_cast<uint8_t>(fields[i]));
  return bytes;
}

inline lightbar::MenuItem Item(uint8_t hotkey, std::string_view text) {
  lightbar::MenuItem item;
  for (size_t i = 0; i < text.size(); ++i)
    item.bytes[lightbar::MenuItem::kText + i] = static_cast<uint8_t>(text[i]);
  item.bytes[lightbar::MenuItem::kHotkey] = hotkey;
  // Offered at every hour of the week.
  const size_t frame = lightbar::MenuItem::kAccess + lightbar::ItemAccess::kTimeFrame;
  std::fill_n(item.bytes.begin() + frame, lightbar::ItemAccess::kTimeFrameSize, uint8_t{0xFF});
  return item;
}

// A host menu file: a blank header, then the items.
inline std::string MenuFile(std::initializer_list<lightbar::MenuItem> items) {
  std::string bytes(lightbar::MenuHeader::kSize, '\0');
  for (const auto& item : items) bytes.append(item.bytes.begin(), item.bytes.end());
  return bytes;
}

// The attributes of a row of `cols` cells: `inside` from column `from` to `to`, else `outside`.
inline std::string Attrs(int cols, int from, int to, const char* inside, const char* outside) {
  std::string hex;
  for (int col = 1; col <= cols; ++col) hex += col >= from && col <= to ? inside : outside;
  return hex;
}

using test::Hex;  // for readable failures

}  // namespace editor_test
