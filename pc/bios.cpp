#include "pc/bios.h"

namespace pc {

namespace {
uint16_t CellOffset(int cols, int col, int row) {
  return static_cast<uint16_t>(((row - 1) * cols + (col - 1)) * 2);
}
}  // namespace

void TextScreen::setMode(int cols, int rows) {
  memory_.write16(bda::kSegment, bda::kColumns, static_cast<uint16_t>(cols));
  memory_.write8(bda::kSegment, bda::kLastRow, static_cast<uint8_t>(rows - 1));
  memory_.write8(bda::kSegment, bda::kActivePage, 0);
  for (uint16_t i = 0; i < 16; ++i) memory_.write8(bda::kSegment, bda::kCursorTable + i, 0);
  for (int row = 1; row <= rows; ++row)
    for (int col = 1; col <= cols; ++col) setCell(col, row, kBlankCell);
}

uint16_t TextScreen::cell(int col, int row) const {
  return memory_.read16(kVideoSegment, CellOffset(cols(), col, row));
}

void TextScreen::setCell(int col, int row, uint16_t value) {
  ++cellWrites_;
  memory_.write16(kVideoSegment, CellOffset(cols(), col, row), value);
}

CursorPosition TextScreen::cursor() const {
  const auto entry = static_cast<uint16_t>(bda::kCursorTable + 2 * (activePage() & 7));
  return {memory_.read8(bda::kSegment, entry) + 1,
          memory_.read8(bda::kSegment, static_cast<uint16_t>(entry + 1)) + 1};
}

void TextScreen::setCursor(int col, int row) {
  const auto entry = static_cast<uint16_t>(bda::kCursorTable + 2 * (activePage() & 7));
  memory_.write8(bda::kSegment, entry, static_cast<uint8_t>(col - 1));
  memory_.write8(bda::kSegment, static_cast<uint16_t>(entry + 1), static_cast<uint8_t>(row - 1));
}

}  // namespace pc
