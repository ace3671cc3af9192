// Writing block definitions to the menu's highlight file, one whole record at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "module/menu/item_text.h"
#include "module/menu/records.h"
#include "module/screen/local_screen.h"

namespace lightbar {

enum class ColourStep { Down, Up };

void WriteBlockRecord(const LocalScreen& screen, uint8_t hotkey, bool editRelative,
                      ScreenAnchor editAnchor, ScreenPos blockStart, ScreenPos blockEnd,
                      uint8_t& currentColour);
void StepRecordColour(const LocalScreen& screen, std::span<const MenuItem> items, uint8_t hotkey,
                      ColourStep step);
void DeleteBlockRecord(const LocalScreen& screen, std::span<const MenuItem> items, uint8_t hotkey);

}  // namespace lightbar
