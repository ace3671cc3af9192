// The BIOS data area fields and the colour text screen of the PC stand-in.
#pragma once

#include <cstdint>

#include "module/contract/pc_addresses.h"
#include "pc/memory.h"

namespace pc {

// The addresses the module reads, named once at the module boundary.
namespace bda = lightbar::bda;
using lightbar::kVideoSegment;

inline constexpr int kMinColumns = 40;
inline constexpr int kMaxColumns = 132;
inline constexpr int kMinRows = 25;
inline constexpr int kMaxRows = 60;
inline constexpr uint16_t kBlankCell = 0x0720;  // space in light grey on black

struct CursorPosition {
  int col = 0;  // counted from 1
  int row = 0;  // counted from 1
};

// Text mode state as the BIOS keeps it: size in the data area, cells at B800:0000.
class TextScreen {
 public:
  explicit TextScreen(Memory& memory) : memory_(memory) {}

  // Sets the mode's size, page 0, cursor home, and clears every cell.
  void setMode(int cols, int rows);

  int cols() const { return memory_.read16(bda::kSegment, bda::kColumns); }
  int rows() const { return memory_.read8(bda::kSegment, bda::kLastRow) + 1; }
  int activePage() const { return memory_.read8(bda::kSegment, bda::kActivePage); }

  // Cell (col, row), both from 1, inside the screen.
  uint16_t cell(int col, int row) const {
    return memory_.read16(kVideoSegment, CellOffset(cols(), col, row));
  }
  void setCell(int col, int row, uint16_t value) {
    ++cellWrites_;
    memory_.write16(kVideoSegment, CellOffset(cols(), col, row), value);
  }
  // Cells written one at a time through setCell, from the start: what drawing the local screen
  // costs, to be seen by tests without a clock.
  uint64_t cellWrites() const { return cellWrites_; }
  uint8_t character(int col, int row) const { return static_cast<uint8_t>(cell(col, row) & 0xFF); }
  uint8_t attribute(int col, int row) const { return static_cast<uint8_t>(cell(col, row) >> 8); }

  // Cursor of the active page, from 1.
  CursorPosition cursor() const {
    const uint16_t entry = cursorEntry();
    return {memory_.read8(bda::kSegment, entry) + 1,
            memory_.read8(bda::kSegment, static_cast<uint16_t>(entry + 1)) + 1};
  }
  void setCursor(int col, int row) {
    const uint16_t entry = cursorEntry();
    memory_.write8(bda::kSegment, entry, static_cast<uint8_t>(col - 1));
    memory_.write8(bda::kSegment, static_cast<uint16_t>(entry + 1), static_cast<uint8_t>(row - 1));
  }

  Memory& memory() { return memory_; }
  const Memory& memory() const { return memory_; }

 private:
  static uint16_t CellOffset(int cols, int col, int row) {
    return static_cast<uint16_t>(((row - 1) * cols + (col - 1)) * 2);
  }
  uint16_t cursorEntry() const {
    return static_cast<uint16_t>(bda::kCursorTable + 2 * (activePage() & 7));
  }

  Memory& memory_;
  uint64_t cellWrites_ = 0;
};

}  // namespace pc
