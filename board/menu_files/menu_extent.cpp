#include "board/menu_files/menu_extent.h"

#include <algorithm>

#include "board/clock.h"
#include "board/input_driver.h"
#include "board/menu_files/menu_screen.h"

namespace board {

namespace {
// A board that only draws: nothing waits for a key.
class NoInput : public InputDriver {
 public:
  bool awaitInput(Board&) override { return false; }
  bool idle(Board&) override { return false; }
};
}  // namespace

ScreenExtent ShownExtent(const pc::TextScreen& screen) {
  ScreenExtent extent;
  for (int row = 1; row <= screen.rows(); ++row) {
    for (int col = 1; col <= screen.cols(); ++col) {
      const uint16_t cell = screen.cell(col, row);
      const bool blank = (cell & 0xFF) == ' ' || (cell & 0xFF) == 0;
      if (blank && (cell >> 12) == 0) continue;  // a blank on black shows nothing
      extent.cols = std::max(extent.cols, col);
      extent.rows = std::max(extent.rows, row);
    }
  }
  extent.rows = std::max(extent.rows, screen.cursor().row);
  return extent;
}

ScreenExtent MenuScreenExtent(const BoardSettings& settings) {
  VirtualClock clock(0);
  NoLine line;
  NoInput input;
  Board scratch(settings, clock, line, input);
  ShowMenuScreen(scratch);
  scratch.console().flush();
  return ShownExtent(scratch.machine().screen);
}

}  // namespace board
