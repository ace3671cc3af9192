// The edit mode's help line on the bottom row of the local screen, written straight into video
// memory so that only the local screen shows it.
#pragma once

#include <cstdint>

#include "module/editor/edit_state.h"
#include "module/screen/local_screen.h"

namespace lightbar {

inline constexpr uint8_t kStatusAttribute = 0x70;  // black on light grey
inline constexpr int kStatusTextLength = 80;
inline constexpr int kStatusHotkeyIndex = 25;
inline constexpr int kStatusModeIndex = 27;  // "ABS" or "REL", three characters

// Status text `number` (1 to 4) with the option's hotkey and ABS or REL put in.
void FillStatusText(EditState& edit, int number, uint8_t hotkey, bool relative);
// Keeps the bottom row's cells in `savedStatusRow`, then paints `statusText` over them.
void SaveAndPaintStatusRow(const LocalScreen& screen, EditState& edit);
void PaintStatusRow(const LocalScreen& screen, const EditState& edit);
void RestoreStatusRow(const LocalScreen& screen, const EditState& edit);
// Only the hotkey cell of the status row changes.
void PaintStatusHotkey(const LocalScreen& screen, uint8_t hotkey);

}  // namespace lightbar
