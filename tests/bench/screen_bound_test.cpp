// The bench's lower bound, on changes small enough to count by hand: if it drifted upwards, the
// bench would call any encoder optimal.
#include "bench/screen_bound.h"

#include <gtest/gtest.h>

namespace {

bench::ScreenState Blank() {
  bench::ScreenState screen;
  screen.cells.assign(static_cast<size_t>(screen.cols * screen.rows), 0x0720);
  screen.cursor = pc::CursorPosition{1, 1};
  screen.colour = 0x07;
  return screen;
}

void Put(bench::ScreenState& screen, int col, int row, uint16_t cell) {
  screen.cells[static_cast<size_t>((row - 1) * screen.cols + col - 1)] = cell;
}

TEST(ScreenBound, SmallChangesCostWhatACountByHandGives) {
  struct Case {
    const char* name;
    std::optional<uint8_t> colourBefore;
    int col, row;  // the one cell that becomes 'B' in grey
    size_t bytes;
  } cases[] = {
      {"nothing changes", 0x07, 0, 0, 0},
      {"the cell under the cursor", 0x07, 1, 1, 1},                 // B
      {"the same with the colour unknown", std::nullopt, 1, 1, 4},  // ESC [ m B
      {"a cell far away", 0x07, 10, 5, 8},                          // ESC [ 5 ; 1 0 H B
  };
  for (const Case& c : cases) {
    bench::ScreenState before = Blank();
    before.colour = c.colourBefore;
    bench::ScreenState after = Blank();
    if (c.col > 0) {
      Put(after, c.col, c.row, 0x0742);
      after.cursor = pc::CursorPosition{c.col + 1, c.row};
    }
    EXPECT_EQ(bench::ScreenChangeBound(before, after, {}, false), c.bytes) << "case " << c.name;
  }
}

TEST(ScreenBound, FewestColourBytes) {
  EXPECT_EQ(bench::SgrBound(0x07, 0x07), 0u);
  EXPECT_EQ(bench::SgrBound(std::nullopt, 0x07), 3u);  // ESC [ m
  EXPECT_EQ(bench::SgrBound(0x07, 0x0F), 4u);          // ESC [ 1 m
  EXPECT_EQ(bench::SgrBound(0x07, 0x1F), 7u);          // ESC [ 1 ; 4 4 m
}

}  // namespace
