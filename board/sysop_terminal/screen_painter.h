// Paints the PC's text screen (video memory and the BIOS cursor) on the terminal, touching
// only the cells that changed since the last paint.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/bios.h"

namespace board {

class Terminal;

class ScreenPainter {
 public:
  explicit ScreenPainter(Terminal& terminal) : terminal_(terminal) {}

  // Brings the terminal up to the screen: changed cells, then the cursor.
  void paint(const pc::TextScreen& screen);
  // Forgets what the terminal shows, so that the next paint draws every cell (after a resize).
  void invalidate();
  // Cells written by the last paint.
  int lastCellCount() const { return lastCells_; }

 private:
  void putCell(int col, int row, uint16_t cell);

  Terminal& terminal_;
  int cols_ = 0;
  int rows_ = 0;
  std::vector<uint32_t> shown_;  // the cell last painted, kUnknown when none
  int lastCells_ = 0;
};

}  // namespace board
