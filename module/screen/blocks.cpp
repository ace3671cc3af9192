#include "module/screen/blocks.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "module/host/host.h"

namespace lightbar {

namespace {

// A block worked out from its corners. Corners may lie outside the screen (records with
// offsets that wrap in 8-bit arithmetic): cells outside it are skipped, never folded into the
// next row, so only the visible part [firstCol, lastCol] x [firstRow, lastRow] is read or written.
struct Block {
  int64_t left = 0;  // first column, from 0
  int64_t top = 0;   // first row, from 0
  int64_t width = 0;
  int64_t height = 0;
  int64_t firstCol = 0, lastCol = 0;  // visible columns, from 1; none when firstCol > lastCol
  int64_t firstRow = 0, lastRow = 0;  // visible rows, from 1; none when firstRow > lastRow

  bool visible() const { return firstCol <= lastCol && firstRow <= lastRow; }
  // Index of the cell (col, row), from 1, in the block's saved cells.
  size_t savedIndex(int64_t col, int64_t row) const {
    return static_cast<size_t>((row - 1 - top) * width + (col - 1 - left));
  }
};

Block MakeBlock(const LocalScreen& screen, int x1, int y1, int x2, int y2) {
  Block b;
  b.left = std::min<int64_t>(x1, x2) - 1;
  b.top = std::min<int64_t>(y1, y2) - 1;
  b.width = std::abs(static_cast<int64_t>(x2) - x1) + 1;
  b.height = std::abs(static_cast<int64_t>(y2) - y1) + 1;
  b.firstCol = std::max<int64_t>(b.left + 1, 1);
  b.lastCol = std::min<int64_t>(b.left + b.width, screen.cols());
  b.firstRow = std::max<int64_t>(b.top + 1, 1);
  b.lastRow = std::min<int64_t>(b.top + b.height, screen.rows());
  return b;
}

uint16_t ScreenCell(const LocalScreen& screen, int64_t col, int64_t row) {
  return screen.cell(screen.cellIndex(static_cast<int>(col), static_cast<int>(row)));
}

// Before the first cell of a call no colour has been issued: a value that no attribute has, so
// that the first cell gets its colour whatever it is (0xFF included).
constexpr int kNoColourIssued = -1;

// Issues the colour only when it differs from the one issued last in this call.
void PutCell(uint16_t cell, int& lastColour) {
  const auto attribute = static_cast<uint8_t>(cell >> 8);
  if (attribute != lastColour) {
    lastColour = attribute;
    HostSetColor(attribute);
  }
  HostPutChar(static_cast<uint8_t>(cell & 0xFF));
}

}  // namespace

void SaveBlock(const LocalScreen& screen, SavedBlock& holder, int x1, int y1, int x2, int y2) {
  holder.reset();
  const Block b = MakeBlock(screen, x1, y1, x2, y2);
  size_t count = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(b.width), static_cast<uint64_t>(b.height),
                             &count))
    return;
  try {
    holder.emplace(count, uint16_t{0});
  } catch (const std::exception&) {
    holder.reset();  // no memory: nothing saved, a later restore writes nothing
    return;
  }
  if (!b.visible()) return;
  std::vector<uint16_t>& cells = *holder;
  for (int64_t row = b.firstRow; row <= b.lastRow; ++row)
    for (int64_t col = b.firstCol; col <= b.lastCol; ++col)
      cells[b.savedIndex(col, row)] = ScreenCell(screen, col, row);
}

void RestoreBlock(const LocalScreen& screen, SavedBlock& holder, int x1, int y1, int x2, int y2) {
  if (!holder) return;
  const ScreenPos cursor = screen.cursor();
  const Block b = MakeBlock(screen, x1, y1, x2, y2);
  const std::vector<uint16_t>& cells = *holder;
  int lastColour = kNoColourIssued;
  bool inBuffer = true;  // corners that do not match the saved size end the writing early
  for (int64_t row = b.firstRow; inBuffer && b.visible() && row <= b.lastRow; ++row) {
    HostGotoXY(static_cast<int>(b.firstCol), static_cast<int>(row));
    for (int64_t col = b.firstCol; col <= b.lastCol; ++col) {
      const size_t index = b.savedIndex(col, row);
      if (index >= cells.size()) {
        inBuffer = false;
        break;
      }
      PutCell(cells[index], lastColour);
    }
  }
  HostSetColor(7);
  holder.reset();
  HostGotoXY(cursor.col, cursor.row);
}

void HighlightBlock(const LocalScreen& screen, int x1, int y1, int x2, int y2, uint8_t colour) {
  const ScreenPos cursor = screen.cursor();
  const Block b = MakeBlock(screen, x1, y1, x2, y2);
  int lastColour = kNoColourIssued;
  for (int64_t row = b.firstRow; b.visible() && row <= b.lastRow; ++row) {
    HostGotoXY(static_cast<int>(b.firstCol), static_cast<int>(row));
    for (int64_t col = b.firstCol; col <= b.lastCol; ++col) {
      const uint16_t cell = ScreenCell(screen, col, row);
      const auto attribute = static_cast<uint16_t>(((cell >> 8) & 0x0F) | (colour & 0xF0));
      PutCell(static_cast<uint16_t>((attribute << 8) | (cell & 0xFF)), lastColour);
    }
  }
  HostGotoXY(cursor.col, cursor.row);
}

void SwapBytes(int8_t& first, int8_t& second) {
  const int8_t kept = first;
  first = second;
  second = kept;
}

}  // namespace lightbar
