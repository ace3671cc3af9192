/*
 * Sets up a text mode by writing its BIOS fields and blanking its cells.
 */
#include "pc/bios.h"

namespace pc {

void TextScreen::setMode(int cols, int rows) {
  // The column count must be stored before the clearing, because setCell reads it back.
  memory_.write16(bda::kSegment, bda::kColumns, static_cast<uint16_t>(cols));
  memory_.write8(bda::kSegment, bda::kLastRow, static_cast<uint8_t>(rows - 1));
  memory_.write8(bda::kSegment, bda::kActivePage, 0);
  for (uint16_t i = 0; i < 16; ++i) memory_.write8(bda::kSegment, bda::kCursorTable + i, 0);
  for (int row = 1; row <= rows; ++row)
    for (int col = 1; col <= cols; ++col) setCell(col, row, kBlankCell);
}

}  // namespace pc
