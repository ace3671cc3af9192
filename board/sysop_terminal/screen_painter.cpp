/*
 * Draws a PC text screen through ncurses by comparing each cell with a shadow copy of what was
 * painted last. paint resets the shadow when the screen's dimensions change, passes differing
 * cells that fit the terminal to putCell, places the cursor and refreshes once at the end.
 */
#include "board/sysop_terminal/screen_painter.h"

#include <algorithm>

#include "board/sysop_terminal/curses.h"
#include "board/sysop_terminal/terminal.h"
#include "pc/cp437.h"

namespace board {

namespace {
// Cells are 16 bits wide, so this 32-bit value equals none of them and forces a draw.
constexpr uint32_t kUnknown = 0xFFFFFFFF;
}  // namespace

void ScreenPainter::invalidate() {
  std::fill(shown_.begin(), shown_.end(), kUnknown);
}

// Columns and rows count from 1. Cell 0x1F41 splits into attribute 0x1F, which is foreground 15 on
// background 1, and character 0x41, an A.
void ScreenPainter::putCell(int col, int row, uint16_t cell) {
  const uint8_t attribute = static_cast<uint8_t>(cell >> 8);
  const int foreground = attribute & 0x0F;
  const int background = attribute >> 4;  // bit 7: a bright background, not blinking
  attr_t attrs = A_NORMAL;
  int pair = 0;
  if (terminal_.colourCount() == 0) {
    if (background != 0) attrs |= A_REVERSE;
    if (foreground & 8) attrs |= A_BOLD;
  } else {
    pair = terminal_.colourPair(foreground, background);
    if (terminal_.boldForBright() && (foreground & 8)) attrs |= A_BOLD;
  }
  const char32_t glyph = pc::Cp437Glyph(static_cast<uint8_t>(cell & 0xFF));
  const wchar_t text[2] = {static_cast<wchar_t>(glyph), 0};
  cchar_t shown = {};
  // The pair goes in through the last argument, an ncurses extension that takes an int, because
  // the short parameter cannot hold large pair numbers.
  setcchar(&shown, text, attrs, 0, &pair);
  // The bottom-right cell is written though the cursor cannot move past it.
  mvwadd_wch(stdscr, row - 1, col - 1, &shown);
}

void ScreenPainter::paint(const pc::TextScreen& screen) {
  if (!terminal_.isOpen()) return;
  const int cols = screen.cols(), rows = screen.rows();
  if (cols != cols_ || rows != rows_) {
    cols_ = cols;
    rows_ = rows;
    shown_.assign(static_cast<size_t>(cols * rows), kUnknown);
    werase(stdscr);
  }
  const int visibleCols = std::min(cols, terminal_.cols());
  const int visibleRows = std::min(rows, terminal_.rows());
  lastCells_ = 0;
  for (int row = 1; row <= visibleRows; ++row) {
    for (int col = 1; col <= visibleCols; ++col) {
      const uint16_t cell = screen.cell(col, row);
      // The stride is the screen's full width, not the visible part, so a cell keeps its slot when
      // the terminal's size changes.
      uint32_t& shown = shown_[static_cast<size_t>((row - 1) * cols + (col - 1))];
      if (shown == cell) continue;
      putCell(col, row, cell);
      shown = cell;
      ++lastCells_;
    }
  }
  const pc::CursorPosition cursor = screen.cursor();
  if (cursor.col <= visibleCols && cursor.row <= visibleRows) {
    curs_set(1);
    wmove(stdscr, cursor.row - 1, cursor.col - 1);
  } else {
    curs_set(0);
  }
  wrefresh(stdscr);
}

}  // namespace board
