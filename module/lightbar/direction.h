// From the highlighted option, the next one in the pressed direction.
#pragma once

#include <cstdint>
#include <span>

#include "module/contract/records.h"
#include "module/menu/hotkey_list.h"

namespace lightbar {

// The way a cursor key moves the highlight.
enum class Direction { Up, Down, Left, Right };

// Along the row (Left, Right) rather than along the column.
constexpr bool IsHorizontal(Direction direction) {
  return direction == Direction::Left || direction == Direction::Right;
}
// Towards smaller column or row numbers (Up, Left).
constexpr bool IsBackward(Direction direction) {
  return direction == Direction::Up || direction == Direction::Left;
}

// The record to highlight next, or -1.
int16_t FindOptionInDirection(const HotkeyList& list, std::span<const HighlightRecord> records,
                              int16_t current, Direction direction);

}  // namespace lightbar
