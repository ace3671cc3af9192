// One cursor-key move of the highlight, as the lightbar loop makes it (restore the old block,
// save and highlight the new one, then the host waits for a key), and what it cost on the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bench/bench_board.h"
#include "bench/line_bytes.h"
#include "bench/screen_bound.h"
#include "module/screen/blocks.h"

namespace bench {

struct Block {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  uint8_t colour = 0x10;
  bool overlaps(const Block& other) const;
};

struct MoveBytes {
  size_t sent = 0;           // through the board's encoder
  size_t lowerBound = 0;     // the fewest bytes from the screen before to the screen after
  size_t naive = 0;          // a full position and a full colour on every call
  size_t anyOrderBound = 0;  // the same, the rows in whichever order is cheapest
};

class Highlighter {
 public:
  Highlighter(BenchBoard& board, std::vector<Block> options);

  // Highlights option `index` from nothing highlighted.
  void highlight(size_t index);
  // The loop's move from the highlighted option to option `to`; the host then waits.
  void move(size_t to);
  // As move(), with what it sent counted and set against the other encodings.
  MoveBytes measuredMove(size_t to);
  // Takes the highlight away.
  void clear();
  size_t current() const { return current_; }
  const std::vector<Block>& options() const { return options_; }

 private:
  // The caller's screen as the stream left it: cells, cursor, colour, saved cursor.
  ScreenState callerScreen();

  BenchBoard& board_;
  std::vector<Block> options_;
  lightbar::SavedBlock saved_;
  size_t current_ = 0;
  bool highlighted_ = false;
};

}  // namespace bench
