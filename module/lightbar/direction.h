// From the highlighted option, the next one in the pressed direction.
#pragma once

#include <cstdint>
#include <span>

#include "module/menu/hotkey_list.h"
#include "module/menu/records.h"

namespace lightbar {

// The record to highlight next, or -1.
int16_t FindOptionInDirection(const HotkeyList& list, std::span<const HighlightRecord> records,
                              int16_t current, bool horizontal, bool backward);

}  // namespace lightbar
