/*
 * Feeds byte strings to the ANSI interpreter and reads the result back from the screen:
 * characters, attributes, the cursor and whether a wrap is pending. The interpreter keeps colours,
 * the saved cursor, a half-read sequence and the pending wrap from one byte to the next, so each
 * table case starts with a new Terminal, of 40 columns by 25 rows unless a size is given. Columns
 * and rows count from 1. The last test feeds random bytes and compares the whole memory, to show
 * that nothing but the cells and the cursor entry is written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host_console/terminal.h"
#include "support/screen_text.h"

namespace {

using namespace std::literals;
using console_test::Terminal;

// Used for expected attribute rows, where each cell is two hex digits: "07" 40 times is a grey row
// of 40 cells.
std::string Repeat(std::string_view part, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += part;
  return text;
}

TEST(AnsiInterpreter, MovesTheCursor) {
  // A number that is missing or 0 counts as 1, and moves stop at the edges without scrolling. Tab
  // stops are 8 columns apart, at 9, 17 and so on, and a tab near the edge goes to column 40. A
  // sequence that is not acted on is still read to its final byte, so none of it prints or moves
  // the cursor.
  struct Case {
    const char* name;
    // Inputs with a NUL inside need the sv suffix; a plain literal would be cut at the NUL when it
    // becomes a string_view.
    std::string_view input;
    int col, row;
  } cases[] = {
      {"printable advances", "abc", 4, 1},
      {"CR", "abc\r", 1, 1},
      {"LF keeps the column", "abc\n", 4, 2},
      {"BS", "abc\b", 3, 1},
      {"BS stops at column 1", "a\b\b\b", 1, 1},
      {"TAB from column 1", "\t", 9, 1},
      {"TAB from a stop", "12345678\t", 17, 1},
      {"TAB stops at the last column", "\x1b[1;35H\t\t", 40, 1},
      {"BEL and NUL do nothing", "ab\a\0"sv, 3, 1},
      {"CUP", "\x1b[5;10H", 10, 5},
      {"CUP with f", "\x1b[5;10f", 10, 5},
      {"CUP defaults home", "\x1b[5;10H\x1b[H", 1, 1},
      {"CUP row only", "\x1b[3H", 1, 3},
      {"CUP column only", "\x1b[;7H", 7, 1},
      {"CUP zero is one", "\x1b[7;7H\x1b[0;0H", 1, 1},
      {"CUP clamps", "\x1b[99;999H", 40, 25},
      {"CUP huge number", "\x1b[99999999999999999999999;5H", 5, 25},
      {"CUU", "\x1b[10;10H\x1b[A", 10, 9},
      {"CUU n", "\x1b[10;10H\x1b[3A", 10, 7},
      {"CUU 0 is 1", "\x1b[10;10H\x1b[0A", 10, 9},
      {"CUU clamps", "\x1b[10;10H\x1b[99A", 10, 1},
      {"CUD", "\x1b[10;10H\x1b[B", 10, 11},
      {"CUD clamps", "\x1b[10;10H\x1b[99B", 10, 25},
      {"CUF", "\x1b[10;10H\x1b[4C", 14, 10},
      {"CUF clamps", "\x1b[10;10H\x1b[99C", 40, 10},
      {"CUB", "\x1b[10;10H\x1b[D", 9, 10},
      {"CUB clamps", "\x1b[10;10H\x1b[9999D", 1, 10},
      {"save and restore", "\x1b[5;6H\x1b[s\x1b[20;30H\x1b[u", 6, 5},
      {"restore without save goes home", "\x1b[5;6H\x1b[u", 1, 1},
      {"2J homes", "\x1b[5;5H\x1b[2J", 1, 1},
      {"J and K keep the cursor", "\x1b[5;5H\x1b[J\x1b[1J\x1b[K\x1b[2K", 5, 5},
      {"modes and reports ignored", "\x1b[5;5H\x1b[?25l\x1b[=7h\x1b[=7l\x1b[6n\x1b[3g", 5, 5},
      {"private CUP ignored", "ab\x1b[?3;3H", 3, 1},
      {"intermediate CUP ignored", "ab\x1b[3 H", 3, 1},
      {"ESC ESC [ still a sequence", "\x1b\x1b[4C", 5, 1},
      {"CR inside a sequence ends it", "ab\x1b[3\r", 1, 1},
  };
  for (const auto& c : cases) {
    Terminal t;
    t.feed(c.input);
    EXPECT_EQ(t.screen.cursor().col, c.col) << "case " << c.name;
    EXPECT_EQ(t.screen.cursor().row, c.row) << "case " << c.name;
    // Some cases end in column 40, but only printing there leaves a wrap pending; getting there by
    // a move or a tab does not.
    EXPECT_FALSE(t.ansi.wrapPending()) << "case " << c.name;
  }
}

TEST(AnsiInterpreter, WritesAndErasesText) {
  struct Case {
    const char* name;
    // ESC gives way to a control byte: in "ab", ESC, CR, "c" the CR still runs, so the 'c' lands
    // on the 'a'. A high byte inside a sequence ends it and is printed itself.
    std::string_view input;
    // Only the start of the row; the check below wants the rest blank. K and 1K both erase the
    // cell under the cursor: from column 3 of "abcdef", K leaves "ab" and 1K leaves "def".
    std::string_view row1;
  } cases[] = {
      {"CP437 controls are glyphs", "\x01\x0C\x0E\x1A\x7F\xFF", "\x01\x0C\x0E\x1A\x7F\xFF"},
      {"BEL and NUL print nothing", "a\a\0b"sv, "ab"},
      {"ESC and a final byte dropped", "a\x1bMb", "ab"},
      {"ESC with intermediate dropped", "a\x1b(Bb", "ab"},
      {"ESC before a control: the control counts", "ab\x1b\rc", "cb"},
      {"high byte ends a sequence and prints", "a\x1b[1\xDB", "a\xDB"},
      {"TAB does not erase", "abcdefghij\r\t", "abcdefghij"},
      {"K erases to the end", "abcdef\x1b[1;3H\x1b[K", "ab    "},
      {"1K erases from the start", "abcdef\x1b[1;3H\x1b[1K", "   def"},
      {"2K erases the line", "abcdef\x1b[1;3H\x1b[2K", "      "},
      {"a sequence split nowhere special", "ab\x1b[1;1Hx", "xb"},
  };
  for (const auto& c : cases) {
    Terminal t;
    t.feed(c.input);
    EXPECT_EQ(RowText(t.screen, 1).substr(0, c.row1.size()), c.row1) << "case " << c.name;
    EXPECT_EQ(RowText(t.screen, 1).substr(c.row1.size()), std::string(40 - c.row1.size(), ' '))
        << "case " << c.name;
  }
}

TEST(AnsiInterpreter, EraseDisplayPartsAndAttribute) {
  struct Case {
    const char* name;
    std::string_view erase;
    std::string_view row1, row2, row3;
  } cases[] = {
      {"0J from cursor", "\x1b[J", "aaaa", "b   ", "    "},
      {"1J to cursor", "\x1b[1J", "    ", "  bb", "cccc"},
      {"2J everything", "\x1b[2J", "    ", "    ", "    "},
  };
  for (const auto& c : cases) {
    Terminal t;
    // The blue background is set after the letters are written, so old cells keep 0x07 and erased
    // ones get 0x17, grey on blue. With the cursor at column 2 of row 2, 0J spares one 'b' in that
    // row and 1J spares two, as both erase the cursor's own cell.
    t.feed("aaaa\r\nbbbb\r\ncccc\x1b[2;2H\x1b[44m");
    t.feed(c.erase);
    EXPECT_EQ(RowText(t.screen, 1).substr(0, 4), c.row1) << "case " << c.name;
    EXPECT_EQ(RowText(t.screen, 2).substr(0, 4), c.row2) << "case " << c.name;
    EXPECT_EQ(RowText(t.screen, 3).substr(0, 4), c.row3) << "case " << c.name;
    // Erased cells take the current attribute, as ANSI.SYS fills them.
    for (int row = 1; row <= 3; ++row)
      for (int col = 1; col <= 4; ++col)
        EXPECT_EQ(t.screen.attribute(col, row), t.screen.character(col, row) == ' ' ? 0x17 : 0x07)
            << "case " << c.name << " cell " << col << "," << row;
  }
}

TEST(AnsiInterpreter, SelectsGraphicRendition) {
  struct Case {
    const char* name;
    std::string_view input;
    // The foreground is in the low four bits, with 8 for bright, and the background in the high
    // four, with 8 for blink. ANSI numbers red 1 and blue 4 while the attribute has them the other
    // way round, so 1;33;44 gives 0x1E. Reverse swaps only the colours and leaves bright and blink
    // in place: 1;31;44 is 0x1C, and with 7 added it is 0x49.
    uint8_t attribute;
  } cases[] = {
      {"start", "", 0x07},
      {"bold is bright foreground", "\x1b[1m", 0x0F},
      {"blink is bright background", "\x1b[5m", 0x87},
      {"black", "\x1b[30m", 0x00},
      {"red", "\x1b[31m", 0x04},
      {"green", "\x1b[32m", 0x02},
      {"yellow", "\x1b[33m", 0x06},
      {"blue", "\x1b[34m", 0x01},
      {"magenta", "\x1b[35m", 0x05},
      {"cyan", "\x1b[36m", 0x03},
      {"white", "\x1b[37m", 0x07},
      {"red background", "\x1b[41m", 0x47},
      {"blue background", "\x1b[44m", 0x17},
      {"cyan background", "\x1b[46m", 0x37},
      {"combined", "\x1b[1;33;44m", 0x1E},
      {"reset then parts", "\x1b[34m\x1b[0;1;5;37;41m", 0xCF},
      {"ESC[m resets", "\x1b[1;31;42m\x1b[m", 0x07},
      {"empty field resets", "\x1b[1;31m\x1b[;32m", 0x02},
      {"22 bold off", "\x1b[1;31m\x1b[22m", 0x04},
      {"25 blink off", "\x1b[5;31m\x1b[25m", 0x04},
      {"39 default foreground", "\x1b[1;31;44m\x1b[39m", 0x1F},
      {"49 default background", "\x1b[1;31;44m\x1b[49m", 0x0C},
      {"reverse", "\x1b[7m", 0x70},
      {"reverse swaps colours, keeps bold", "\x1b[1;31;44;7m", 0x49},
      {"reverse keeps blink", "\x1b[5;7m", 0xF0},
      {"colour under reverse", "\x1b[7m\x1b[32m", 0x20},
      {"27 reverse off", "\x1b[1;31;44;7m\x1b[27m", 0x1C},
      {"0 ends reverse", "\x1b[7m\x1b[0m", 0x07},
      {"unknown codes ignored", "\x1b[4;8;99;31m", 0x04},
      {"huge code ignored", "\x1b[31m\x1b[99999999999999931m", 0x04},
      {"sixteen fields read", "\x1b[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;31m", 0x04},
      {"seventeenth field dropped", "\x1b[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;31m", 0x07},
      {"private SGR ignored", "\x1b[?31m", 0x07},
  };
  for (const auto& c : cases) {
    Terminal t;
    t.feed(c.input);
    // A printed character shows that the attribute reaches the cell and is not just reported by
    // the interpreter.
    t.feed("X");
    EXPECT_EQ(t.ansi.attribute(), c.attribute) << "case " << c.name;
    EXPECT_EQ(t.screen.attribute(1, 1), c.attribute) << "case " << c.name;
    EXPECT_EQ(t.screen.character(1, 1), 'X') << "case " << c.name;
  }
}

TEST(AnsiInterpreter, ResetForgetsStateButNotTheScreen) {
  Terminal t;
  // Gives reset something to clear of each kind: a saved position, reverse and a colour, and, with
  // the 'x' in column 40, a pending wrap.
  t.feed("ab\x1b[3;3H\x1b[s\x1b[7;31m\x1b[1;40H");
  t.feed("x");
  ASSERT_TRUE(t.ansi.wrapPending());
  t.feed("\x1b[");  // a sequence half read
  t.ansi.reset();
  EXPECT_EQ(t.ansi.attribute(), 0x07);
  EXPECT_FALSE(t.ansi.reversed());
  EXPECT_FALSE(t.ansi.wrapPending());
  t.feed("5C\x1b[u");  // "5C" prints: the half sequence is gone; restore goes home, not to 3;3
  EXPECT_EQ(RowText(t.screen, 1).substr(0, 2), "ab");
  // The cursor stayed in column 40 and the wrap was dropped, so the '5' replaces the 'x'. The 'C'
  // then wraps to row 2, before the restore moves the cursor home.
  EXPECT_EQ(RowText(t.screen, 1).substr(39), "5");
  EXPECT_EQ(t.screen.attribute(40, 1), 0x07);
  EXPECT_EQ(t.screen.cursor().col, 1);
  EXPECT_EQ(t.screen.cursor().row, 1);
}

// GoogleTest builds the fixture anew for each test, so `t` starts blank, 40 by 25, every time.
class AnsiWrap : public ::testing::Test {
 protected:
  Terminal t;
};

TEST_F(AnsiWrap, LastColumnDefersTheWrap) {
  t.feed(std::string(40, 'a'));
  // After the 40th character the cursor stays on the last column, and only the pending flag tells
  // this from a cursor moved there. The next printable character wraps first and is then written.
  EXPECT_EQ(t.screen.cursor().col, 40);
  EXPECT_EQ(t.screen.cursor().row, 1);
  EXPECT_TRUE(t.ansi.wrapPending());
  t.feed("b");
  EXPECT_FALSE(t.ansi.wrapPending());
  EXPECT_EQ(RowText(t.screen, 1), std::string(40, 'a'));
  EXPECT_EQ(RowText(t.screen, 2).substr(0, 2), "b ");
  EXPECT_EQ(t.screen.cursor().col, 2);
  EXPECT_EQ(t.screen.cursor().row, 2);
}

TEST_F(AnsiWrap, AnyMoveCancelsThePendingWrap) {
  // A move starts from column 40, where the cursor still stands, so BS goes to 39 and a following
  // 'z' does not wrap. LF is the exception: it carries out the wrap, to column 1 of row 2, and
  // then moves down to row 3.
  struct Case {
    const char* name;
    std::string_view move;
    int col, row;
  } cases[] = {
      {"CR", "\r", 1, 1},          {"LF", "\n", 1, 3},
      {"BS", "\b", 39, 1},         {"TAB", "\t", 40, 1},
      {"CUF", "\x1b[C", 40, 1},    {"CUB", "\x1b[D", 39, 1},
      {"CUD", "\x1b[B", 40, 2},    {"CUP same", "\x1b[1;40H", 40, 1},
      {"restore", "\x1b[u", 1, 1},
  };
  for (const auto& c : cases) {
    Terminal fresh;
    // The 'y' fills column 40 and leaves the wrap pending.
    fresh.feed("\x1b[1;39Hxy");
    ASSERT_TRUE(fresh.ansi.wrapPending()) << "case " << c.name;
    fresh.feed(c.move);
    EXPECT_FALSE(fresh.ansi.wrapPending()) << "case " << c.name;
    fresh.feed("z");
    EXPECT_EQ(fresh.screen.character(c.col, c.row), 'z') << "case " << c.name;
    EXPECT_EQ(RowText(fresh.screen, 25), std::string(40, ' ')) << "case " << c.name;
  }
}

TEST_F(AnsiWrap, BottomRightCellDoesNotScroll) {
  // Filling the last cell of the screen must not scroll yet, or a full-screen picture would lose
  // its top row.
  t.feed("top\x1b[25;40HX");
  EXPECT_EQ(RowText(t.screen, 1).substr(0, 3), "top");
  EXPECT_EQ(t.screen.character(40, 25), 'X');
  EXPECT_TRUE(t.ansi.wrapPending());
  t.feed("Y");  // now the screen scrolls
  EXPECT_EQ(RowText(t.screen, 1).substr(0, 3), "   ");
  // The wrap for the 'Y' moved everything up one row before the 'Y' was written.
  EXPECT_EQ(t.screen.character(40, 24), 'X');
  EXPECT_EQ(RowText(t.screen, 25), "Y" + std::string(39, ' '));
  EXPECT_EQ(t.screen.cursor().col, 2);
  EXPECT_EQ(t.screen.cursor().row, 25);
}

TEST_F(AnsiWrap, ForeignCursorMoveCancelsThePendingWrap) {
  t.feed("\x1b[3;40Hx");
  ASSERT_TRUE(t.ansi.wrapPending());
  // Moves the cursor on the screen directly, without passing through the interpreter. A flag kept
  // without regard to the cursor's position would now be stale, and the 'y' would go to the start
  // of the next row.
  t.screen.setCursor(5, 10);
  EXPECT_FALSE(t.ansi.wrapPending());
  t.feed("y");
  EXPECT_EQ(t.screen.character(5, 10), 'y');
}

// Regression: a line feed after the last column kept the column, so the next row of art began
// in the last column, not in column 1 of the row after, as on a DOS screen (wrapped already).
TEST(AnsiInterpreter, ArtRowsOfTheFullWidth) {
  const std::string full(80, '=');
  // LF after a full row first makes the pending wrap, to row 2, then its own move, to row 3. CR
  // drops the wrap, so CR LF ends on row 2. On the bottom row the wrap and the LF scroll once
  // each, which lifts the full row from 25 to 23; CR LF scrolls once, to 24.
  struct Case {
    const char* name;
    std::string input;
    int col, row;  // where the 'X' that follows lands
    // 0 where no row is full, and the check is skipped.
    int fullRow;   // where the full row stands afterwards
  } cases[] = {
      {"LF", full + "\n", 1, 3, 1},
      {"two LFs", full + "\n\n", 1, 4, 1},
      {"CR LF", full + "\r\n", 1, 2, 1},
      {"LF CR", full + "\n\r", 1, 3, 1},
      {"cursor down", full + "\x1b[B", 80, 2, 1},
      {"cursor position", full + "\x1b[5;1H", 1, 5, 1},
      {"a row one short, LF", std::string(79, '=') + "\n", 80, 2, 0},
      {"LF on the row above the bottom", "\x1b[24;1H" + full + "\n", 1, 25, 23},
      {"LF on the bottom row", "\x1b[25;1H" + full + "\n", 1, 25, 23},
      {"CR LF on the bottom row", "\x1b[25;1H" + full + "\r\n", 1, 25, 24},
  };
  for (const Case& c : cases) {
    Terminal t(80, 25);
    t.feed(c.input + "X");
    EXPECT_EQ(t.screen.character(c.col, c.row), 'X') << "case " << c.name;
    // An 'X' written in column 80 leaves the cursor there, with the wrap pending.
    EXPECT_EQ(t.screen.cursor().col, std::min(c.col + 1, 80)) << "case " << c.name;
    EXPECT_EQ(t.screen.cursor().row, c.row) << "case " << c.name;
    if (c.fullRow > 0) {
      EXPECT_EQ(RowText(t.screen, c.fullRow), full) << "case " << c.name;
    }
  }
}

TEST(AnsiInterpreter, LineFeedAtTheBottomScrollsInABlankGreyRow) {
  Terminal t;
  // The cursor goes back to column 5 before the LF, so no wrap is pending and the LF keeps that
  // column while it scrolls.
  t.feed("first\r\nsecond\x1b[25;1H\x1b[1;44mbottom\x1b[25;5H\n");
  EXPECT_EQ(RowText(t.screen, 1).substr(0, 6), "second");
  EXPECT_EQ(RowText(t.screen, 24).substr(0, 6), "bottom");
  // Seven cells at two digits each: the six letters of "bottom" in bright white on blue, then one
  // that was never written.
  EXPECT_EQ(RowAttrs(t.screen, 24).substr(0, 14), "1F1F1F1F1F1F07");
  EXPECT_EQ(RowText(t.screen, 25), std::string(40, ' '));
  // The current attribute is still 0x1F. A row that scrolls in is grey on black all the same,
  // unlike erased cells, which take the current attribute.
  EXPECT_EQ(RowAttrs(t.screen, 25), Repeat("07", 40));
  EXPECT_EQ(t.screen.cursor().col, 5);
  EXPECT_EQ(t.screen.cursor().row, 25);
}

// Random bytes, rich in the bytes that sequences are made of, on every screen size: the cursor
// stays inside and no byte outside the cells and the cursor table changes.
TEST(AnsiInterpreter, GarbageStaysInsideTheScreen) {
  const struct { int cols, rows; } sizes[] = {{40, 25}, {80, 25}, {80, 50}, {132, 60}};
  // ESC, '[' and ';' are repeated to come up more often, so that many sequences get past their
  // first bytes.
  const std::string alphabet = "\x1b\x1b\x1b[[[;;0123456789?=HfABCDsuJKmhl\r\n\b\t\a";
  for (const auto& size : sizes) {
    Terminal t(size.cols, size.rows);
    // A marker just past the last cell, two bytes per cell, so that even a zero written there by
    // an overrun shows as a change.
    t.memory.write8(pc::kVideoSegment, static_cast<uint16_t>(size.cols * size.rows * 2), 0xAA);
    // A copy, because span gives a view of the live memory and would change along with it.
    const auto before = std::vector<uint8_t>(t.memory.span(0, 0, pc::kMemorySize).begin(),
                                             t.memory.span(0, 0, pc::kMemorySize).end());
    // The seed depends on the size alone and mt19937 gives the same numbers everywhere, so a
    // failure comes back on the next run.
    std::mt19937 random(static_cast<uint32_t>(size.cols * 1000 + size.rows));
    std::vector<uint8_t> bytes(100'000);
    for (auto& byte : bytes) {
      const auto pick = static_cast<uint32_t>(random());
      // One byte in three may have any value; the others come from the alphabet.
      byte = pick % 3 == 0 ? static_cast<uint8_t>(pick >> 8)
                           : static_cast<uint8_t>(alphabet[(pick >> 8) % alphabet.size()]);
    }
    for (size_t at = 0; at < bytes.size(); ++at) {
      // One byte at a time, with the cursor checked after each, so a failure names the byte that
      // caused it.
      t.ansi.feed(bytes[at]);
      const pc::CursorPosition cursor = t.screen.cursor();
      const bool inside =
          cursor.col >= 1 && cursor.col <= size.cols && cursor.row >= 1 && cursor.row <= size.rows;
      ASSERT_TRUE(inside) << size.cols << "x" << size.rows << " after byte " << at << ": "
                          << cursor.col << "," << cursor.row;
    }
    const auto after = t.memory.span(0, 0, pc::kMemorySize);
    const uint32_t cellsStart = pc::LinearAddress(pc::kVideoSegment, 0);
    const uint32_t cellsEnd = cellsStart + static_cast<uint32_t>(size.cols * size.rows * 2);
    // Page 0's entry is two bytes, one for the column and one for the row, and has to be left out
    // of the comparison because it changes with each move.
    const uint32_t cursorEntry = pc::LinearAddress(pc::bda::kSegment, pc::bda::kCursorTable);
    // Outside: below the cursor entry of page 0, between it and the cells, after the cells.
    const std::pair<uint32_t, uint32_t> outside[] = {
        {0, cursorEntry}, {cursorEntry + 2, cellsStart}, {cellsEnd, pc::kMemorySize}};
    // Each range runs from `from` up to but not including `to`; together they cover all the memory
    // but the cursor entry and the cells.
    for (const auto& [from, to] : outside) {
      EXPECT_TRUE(std::equal(after.begin() + from, after.begin() + to, before.begin() + from))
          << size.cols << "x" << size.rows << " bytes " << from << " to " << to;
    }
  }
}

}  // namespace
