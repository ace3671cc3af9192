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

// ESC [ u as a move: the colour stays known only where it is the one the save holds, since some
// terminals restore it with the cursor and others keep the colour in force.
TEST(ScreenBound, ARestoreCostsTheColourUnlessItWasSaved) {
  struct Case {
    const char* name;
    std::optional<uint8_t> savedColour;
    size_t bytes;
  } cases[] = {
      {"the colour saved is the one in force", 0x0F, 4},  // ESC [ u B
      {"another colour saved", 0x07, 9},  // ESC [ 2 0 ; 7 0 H B (ESC [ u ESC [ 0 ; 1 m B is 10)
      {"the colour saved unknown", std::nullopt, 9},
  };
  for (const Case& c : cases) {
    bench::ScreenState before = Blank();
    before.colour = 0x0F;
    before.saved = pc::CursorPosition{70, 20};
    before.savedColour = c.savedColour;
    bench::ScreenState after = before;
    Put(after, 70, 20, 0x0F42);
    after.cursor = pc::CursorPosition{71, 20};
    EXPECT_EQ(bench::ScreenChangeBound(before, after, {}, false), c.bytes) << "case " << c.name;
  }
}

// Rows in any order: the new block first, while its colour is in force, then the old one.
TEST(ScreenBound, AnyOrderVisitsTheRowsWhereTheColourIsInForce) {
  bench::ScreenState before = Blank();
  before.colour = 0x1F;
  before.cursor = pc::CursorPosition{11, 8};
  Put(before, 10, 5, 0x1F41);  // 'A' highlighted at (10, 5); 'B' plain at (10, 8)
  Put(before, 10, 8, 0x0F42);
  bench::ScreenState after = Blank();
  Put(after, 10, 5, 0x0F41);  // the highlight moves to 'B'
  Put(after, 10, 8, 0x1F42);
  after.cursor = pc::CursorPosition{11, 8};
  const std::vector<bench::RowSpan> loop = {{5, 10, 10}, {8, 10, 10}};
  // The loop's order: ESC [ 3 A BS ESC [ 4 0 m A, LF LF LF BS ESC [ 4 4 m B.
  EXPECT_EQ(bench::ScreenChangeBound(before, after, loop, false), 21u);
  // Any order: BS B, ESC [ 3 A BS ESC [ 4 0 m A, LF LF LF.
  EXPECT_EQ(bench::ScreenChangeBound(before, after, loop, true), 16u);
}

TEST(ScreenBound, FewestColourBytes) {
  EXPECT_EQ(bench::SgrBound(0x07, 0x07), 0u);
  EXPECT_EQ(bench::SgrBound(std::nullopt, 0x07), 3u);  // ESC [ m
  EXPECT_EQ(bench::SgrBound(0x07, 0x0F), 4u);          // ESC [ 1 m
  EXPECT_EQ(bench::SgrBound(0x07, 0x1F), 7u);          // ESC [ 1 ; 4 4 m
}

}  // namespace

namespace {

// The rules of the caller's terminal: a blank seen by its background, ESC [ K outside black.
TEST(ScreenBound, BlanksByBackgroundAndEraseInAnyBackground) {
  struct Case {
    const char* name;
    bench::BoundRules rules;
    uint16_t blank;  // row 1 from column 11 to the end becomes this
    size_t bytes;
  } cases[] = {
      // ESC [ 1 0 C, ESC [ 1 ; 3 3 m, ESC [ K, CR
      {"a blank in another foreground, told apart", {false, true}, 0x0E20, 5 + 7 + 3 + 1},
      {"a blank in another foreground, the same", {true, true}, 0x0E20, 0},
      {"blue, erased in any colour of it", {true, true}, 0x1E20, 5 + 5 + 3 + 1},  // ESC [ 4 4 m
      // ESC [ 1 0 C, ESC [ 4 4 m, 70 blanks, ESC [ H: the cursor is not known after the last
      {"blue, no erase outside black", {true, false}, 0x1E20, 5 + 5 + 70 + 3},
  };
  for (const Case& c : cases) {
    const bench::ScreenState before = Blank();
    bench::ScreenState after = Blank();
    for (int col = 11; col <= 80; ++col) Put(after, col, 1, c.blank);
    after.cursor = pc::CursorPosition{1, 1};
    EXPECT_EQ(bench::ScreenChangeBound(before, after, {{1, 11, 80}}, true, c.rules), c.bytes)
        << "case " << c.name;
  }
}

}  // namespace
