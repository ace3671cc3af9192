/*
 * Puts an 80-character help line on the bottom row of the local screen and later gives the row its
 * old cells back. The text is composed in the caller's EditState first, since painting only copies
 * what stands there. The save must come once, before the paint and the restore: saving again while
 * the help shows would keep the help itself as the old row.
 */
#include "module/editor/status_row.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace lightbar {

namespace {

constexpr std::array<const char*, 4> kStatusTexts = {
    " EDIT MODE: Menu option (x:ABS)  Select menu option with PageUp and PageDown    ",
    " EDIT MODE: Menu option (x:ABS)  Cursor keys, SPACE-Block Start/End, DEL-Delete ",
    " EDIT MODE: Menu option (x:ABS)  Change highlight colour F9/F10. (If defined)   ",
    " EDIT MODE: Menu option (x:ABS)  Press ESCAPE to return to normal mode.         ",
};

// The status row's columns that edit mode keeps and paints: a row wider than the saved copy
// keeps its further cells untouched, so that it always comes back whole.
int StatusColumns(const LocalScreen& screen) {
  return std::clamp(screen.cols(), 0, kStatusRowCells);
}

int StatusCell(const LocalScreen& screen, int index) {
  // Screen columns count from 1, so index 0 is column 1 of the last row.
  return screen.cellIndex(index + 1, screen.rows());
}

uint16_t StatusCellValue(uint8_t character) {
  // The attribute goes in the high byte: 'A' (0x41) becomes 0x7041.
  return static_cast<uint16_t>(kStatusAttribute << 8 | character);
}

}  // namespace

void FillStatusText(EditState& edit, int number, uint8_t hotkey, bool relative) {
  edit.statusText.fill(0);
  // Numbers out of range take the nearest text: 0 gives text 1 and 9 gives text 4.
  const char* text = kStatusTexts[static_cast<size_t>(std::clamp(number, 1, 4) - 1)];
  std::memcpy(edit.statusText.data(), text, kStatusTextLength);
  edit.statusText[kStatusHotkeyIndex] = static_cast<char>(hotkey);
  if (relative) std::memcpy(edit.statusText.data() + kStatusModeIndex, "REL", 3);
}

void SaveAndPaintStatusRow(const LocalScreen& screen, EditState& edit) {
  const int columns = StatusColumns(screen);
  for (int i = 0; i < columns; ++i)
    edit.savedStatusRow[static_cast<size_t>(i)] = screen.cell(StatusCell(screen, i));
  PaintStatusRow(screen, edit);
}

void PaintStatusRow(const LocalScreen& screen, const EditState& edit) {
  const int columns = StatusColumns(screen);
  for (int i = 0; i < columns; ++i) {
    // Past the 80 characters of the text the row shows spaces.
    const char c = i < kStatusTextLength ? edit.statusText[static_cast<size_t>(i)] : ' ';
    screen.setCell(StatusCell(screen, i), StatusCellValue(static_cast<uint8_t>(c)));
  }
}

void RestoreStatusRow(const LocalScreen& screen, const EditState& edit) {
  const int columns = StatusColumns(screen);
  for (int i = 0; i < columns; ++i)
    screen.setCell(StatusCell(screen, i), edit.savedStatusRow[static_cast<size_t>(i)]);
}

void PaintStatusHotkey(const LocalScreen& screen, uint8_t hotkey) {
  // On a row of 25 columns or fewer, index 25 has no cell and nothing is painted.
  if (kStatusHotkeyIndex < StatusColumns(screen))
    screen.setCell(StatusCell(screen, kStatusHotkeyIndex), StatusCellValue(hotkey));
}

}  // namespace lightbar
