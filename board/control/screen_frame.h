// What `nodes watch` is sent of a caller's screen: frames of the node's record of what the
// caller's terminal shows (every cell, the cursor, the size), and the line that ends the watch.
// A frame is "screen COLS ROWS X Y\n" and two bytes a cell (the CP437 character, the colour),
// row by row; the end is "ended TEXT\n".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/bios.h"

namespace board {

inline constexpr int kMaxFrameCols = 255;
inline constexpr int kMaxFrameRows = 255;

struct ScreenFrame {
  int cols = 0;
  int rows = 0;
  pc::CursorPosition cursor{1, 1};
  std::vector<uint16_t> cells;  // character | colour << 8, row by row
  bool operator==(const ScreenFrame& other) const {
    return cols == other.cols && rows == other.rows && cursor.col == other.cursor.col &&
           cursor.row == other.cursor.row && cells == other.cells;
  }
};

ScreenFrame FrameOf(const pc::TextScreen& screen);
std::string FrameBytes(const ScreenFrame& frame);
std::string EndedLine(std::string_view why);

// The watcher's side: frames and the end out of the bytes as they come.
class ScreenFrameReader {
 public:
  struct Ended {
    std::string why;
  };
  // Takes bytes; false once they are no frames (the stream is broken).
  bool feed(std::string_view bytes);
  // The next whole frame, if one came.
  std::optional<ScreenFrame> frame();
  // The end, once it came.
  const std::optional<Ended>& ended() const { return ended_; }

 private:
  bool parse();
  std::string held_;
  std::vector<ScreenFrame> frames_;
  std::optional<Ended> ended_;
  bool broken_ = false;
};

// The bytes that draw `frame` on the sysop's terminal, where it shows `previous` (null: the
// screen is cleared first and every row drawn): the rows that differ, the colours, the cursor.
// The glyphs go as UTF-8 where the terminal reads it, else as the CP437 bytes.
std::string DrawFrame(const ScreenFrame& frame, const ScreenFrame* previous, bool utf8);

}  // namespace board
