// An option's text as the caller sees it, and where it starts on the local screen.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "module/screen/local_screen.h"

namespace lightbar {

// Column and row from 1 of the cell where a text starts; (0, 0) when it is not on screen.
struct ScreenAnchor {
  uint8_t col = 0;
  uint8_t row = 0;
  bool found() const { return col != 0; }
  bool operator==(const ScreenAnchor&) const = default;
};

ScreenAnchor LocateItemText(const LocalScreen& screen, std::string_view text);

// The text with the item codes put in and dropped, before the host's macros.
std::string ApplyItemCodes(std::string_view text);
// The cell number of the first occurrence of `text` in the screen's characters, rows joined end
// to end, or -1. Characters of 0x80 and above match nothing.
long FindTextOnScreen(std::span<const uint8_t> cells, std::string_view text);

}  // namespace lightbar
