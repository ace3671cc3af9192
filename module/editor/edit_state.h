// What the block editor keeps while edit mode is on.
#pragma once

#include <array>
#include <cstdint>

#include "module/menu/item_text.h"
#include "module/screen/local_screen.h"

namespace lightbar {

inline constexpr int kStatusTextSize = 134;
inline constexpr int kStatusRowCells = 133;  // a status row of up to 132 columns is kept whole

struct EditState {
  int16_t editOption = 0;  // index into the hotkeys of the list
  bool editRelative = false;
  ScreenAnchor editAnchor;
  ScreenPos blockStart;
  std::array<char, kStatusTextSize> statusText = {};
  int nextStatusText = 2;  // 1..4
  int16_t statusWait = 5;  // seconds
  std::array<uint16_t, kStatusRowCells> savedStatusRow = {};
};

}  // namespace lightbar
