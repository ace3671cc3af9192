// How much of the screen a menu's display uses: what a caller's window must hold for it.
#pragma once

#include "board/board.h"

namespace board {

struct ScreenExtent {
  int cols = 0;
  int rows = 0;
};

// The columns and rows the menu display (its screen file, or its option texts) uses when it is
// drawn on a screen of the board's size: up to the last cell that shows more than a blank on
// black, and down to the row the cursor ends in, where the prompt goes.
ScreenExtent MenuScreenExtent(const BoardSettings& settings);

// The extent of what `screen` shows, as above, with its cursor.
ScreenExtent ShownExtent(const pc::TextScreen& screen);

}  // namespace board
