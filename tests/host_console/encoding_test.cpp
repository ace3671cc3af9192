/*
 * Checks the escape bytes built by CursorMoveBytes and ColorBytes in two complementary ways. Two
 * tables pin the exact string for chosen inputs, which settles which form wins when several reach
 * the same result. Two sweeps then feed the bytes to a console_test::Terminal and compare the
 * attribute or cursor its interpreter ends up with, which proves the strings right for far more
 * pairs than the tables list. An empty optional stands for an unknown starting state, and the
 * sweeps use that form both to set up a start and as an upper bound on length.
 */
#include "board/host_console/encoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host_console/terminal.h"
#include "support/screen_text.h"

namespace {

using board::ColorBytes;
using board::CursorMoveBytes;

// Positions are {column, row} counted from 1, while the absolute sequence puts the row first: {10,
// 5} becomes ESC [ 5;10H. On equal length a single sequence wins: four backspaces cost as much as
// ESC [ 4D, and CR plus ESC [ A costs the same 4 bytes as ESC [ 4H.
TEST(ConsoleEncoding, ShortestCursorMove) {
  constexpr pc::CursorPosition kSaved{14, 25};
  struct Case {
    const char* name;
    // Without a start no relative step can be trusted, so even {2, 1} gets the full ESC [ 1;2H.
    std::optional<pc::CursorPosition> from;
    pc::CursorPosition to;
    std::string bytes;
    // Restoring can also be followed by a relative step: from {3, 2} to {16, 25}, ESC [ u ESC [ 2C
    // takes 7 bytes against 8 for ESC [ 25;16H.
    std::optional<pc::CursorPosition> saved = std::nullopt;  // where ESC [ s left the cursor
  } cases[] = {
      {"unknown: home", std::nullopt, {1, 1}, "\x1b[H"},
      {"unknown: row only", std::nullopt, {1, 5}, "\x1b[5H"},
      {"unknown: full", std::nullopt, {10, 5}, "\x1b[5;10H"},
      {"unknown: even next door", std::nullopt, {2, 1}, "\x1b[1;2H"},
      {"already there", pc::CursorPosition{5, 5}, {5, 5}, ""},
      {"CR", pc::CursorPosition{10, 5}, {1, 5}, "\r"},
      {"LF", pc::CursorPosition{10, 5}, {10, 6}, "\n"},
      {"LF to the last row", pc::CursorPosition{10, 24}, {10, 25}, "\n"},
      {"CR LF", pc::CursorPosition{10, 5}, {1, 6}, "\r\n"},
      {"BS", pc::CursorPosition{10, 5}, {9, 5}, "\b"},
      {"right one", pc::CursorPosition{10, 5}, {11, 5}, "\x1b[C"},
      {"right n", pc::CursorPosition{10, 5}, {15, 5}, "\x1b[5C"},
      {"right 10", pc::CursorPosition{1, 5}, {11, 5}, "\x1b[10C"},
      {"left two: backspaces", pc::CursorPosition{10, 5}, {8, 5}, "\b\b"},
      {"left three: backspaces", pc::CursorPosition{10, 5}, {7, 5}, "\b\b\b"},
      {"left four", pc::CursorPosition{10, 5}, {6, 5}, "\x1b[4D"},
      {"up one", pc::CursorPosition{10, 5}, {10, 4}, "\x1b[A"},
      {"up one at column 1", pc::CursorPosition{1, 5}, {1, 4}, "\x1b[A"},
      {"up n", pc::CursorPosition{10, 15}, {10, 5}, "\x1b[10A"},
      {"down two: line feeds", pc::CursorPosition{10, 5}, {10, 7}, "\n\n"},
      {"down three to the last row", pc::CursorPosition{10, 22}, {10, 25}, "\n\n\n"},
      {"down four", pc::CursorPosition{10, 5}, {10, 9}, "\x1b[4B"},
      {"BS and LF", pc::CursorPosition{10, 5}, {9, 6}, "\b\n"},
      {"right and LF", pc::CursorPosition{10, 5}, {11, 6}, "\x1b[C\n"},
      {"CR then right beats a long left", pc::CursorPosition{79, 5}, {2, 5}, "\r\x1b[C"},
      {"CR, right and LF", pc::CursorPosition{79, 5}, {2, 6}, "\r\x1b[C\n"},
      {"long left beats CR and right", pc::CursorPosition{20, 5}, {12, 5}, "\x1b[8D"},
      {"absolute beats two sequences", pc::CursorPosition{10, 5}, {12, 4}, "\x1b[4;12H"},
      {"absolute wins a tie", pc::CursorPosition{10, 5}, {1, 4}, "\x1b[4H"},
      {"absolute beats two longer sequences", pc::CursorPosition{10, 5}, {12, 9}, "\x1b[9;12H"},
      {"home from afar", pc::CursorPosition{40, 20}, {1, 1}, "\x1b[H"},
      {"far on a big screen", pc::CursorPosition{1, 1}, {132, 60}, "\x1b[60;132H"},
      // A known saved cursor lets ESC [ u start a move, where that is shorter.
      {"back to the saved cursor", pc::CursorPosition{3, 2}, {14, 25}, "\x1b[u", kSaved},
      {"next to it", pc::CursorPosition{3, 2}, {16, 25}, "\x1b[u\x1b[2C", kSaved},
      {"unknown cursor", std::nullopt, {14, 25}, "\x1b[u", kSaved},
      {"relative is shorter", pc::CursorPosition{13, 25}, {14, 25}, "\x1b[C", kSaved},
      {"absolute is shorter", pc::CursorPosition{3, 2}, {1, 1}, "\x1b[H", kSaved},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CursorMoveBytes(c.from, c.to, c.saved), c.bytes) << "case " << c.name;
  }
}

// In the attribute, bits 0-2 are the foreground, bit 3 bold, bits 4-6 the background and bit 7
// blink. The PC and ANSI colour numbers swap red and blue, so 0xCE (blink, background 4, bold,
// foreground 6) gives 1;5;33;41.
TEST(ConsoleEncoding, FewestColorBytes) {
  struct Case {
    const char* name;
    std::optional<uint8_t> from;
    uint8_t to;
    // Bold and blink are only taken away by a reset, after which whatever differs from 0x07 is set
    // again: 0x8F to 0x0F gives 0;1. A reset is also chosen where it is merely shorter, as 0;1;44
    // is one byte less than 1;37;44.
    std::string bytes;
  } cases[] = {
      {"unknown: grey", std::nullopt, 0x07, "\x1b[m"},
      {"unknown: bright white on blue", std::nullopt, 0x1F, "\x1b[0;1;44m"},
      {"unknown: black on grey", std::nullopt, 0x70, "\x1b[0;30;47m"},
      {"unknown: all parts", std::nullopt, 0xCE, "\x1b[0;1;5;33;41m"},
      {"same", uint8_t{0x1E}, 0x1E, ""},
      {"bold on", uint8_t{0x07}, 0x0F, "\x1b[1m"},
      {"blink on", uint8_t{0x07}, 0x87, "\x1b[5m"},
      {"foreground", uint8_t{0x07}, 0x04, "\x1b[31m"},
      {"background", uint8_t{0x07}, 0x17, "\x1b[44m"},
      {"several parts", uint8_t{0x07}, 0x1E, "\x1b[1;33;44m"},
      {"foreground keeps bold", uint8_t{0x0F}, 0x0E, "\x1b[33m"},
      {"bold off needs a reset", uint8_t{0x0F}, 0x07, "\x1b[m"},
      {"bold off and a colour", uint8_t{0x0F}, 0x06, "\x1b[0;33m"},
      {"blink off keeps bold", uint8_t{0x8F}, 0x0F, "\x1b[0;1m"},
      {"reset is shorter than 37", uint8_t{0x04}, 0x07, "\x1b[m"},
      {"reset is shorter than 40", uint8_t{0x17}, 0x07, "\x1b[m"},
      {"background under bold", uint8_t{0x4E}, 0x1E, "\x1b[44m"},
      {"bright bar to plain bar", uint8_t{0x1E}, 0x70, "\x1b[0;30;47m"},
      {"reset beats three parts", uint8_t{0x70}, 0x1F, "\x1b[0;1;44m"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ColorBytes(c.from, c.to), c.bytes) << "case " << c.name;
  }
}

// Every pair of attributes: the bytes take the interpreter from one to the other.
TEST(ConsoleEncoding, ColorBytesReachTheColor) {
  console_test::Terminal t;
  // The counters are int because a uint8_t would wrap to 0 and never reach 256.
  for (int from = 0; from < 256; ++from) {
    for (int to = 0; to < 256; ++to) {
      // The form for an unknown start sets `from` whatever colour the previous pair left, so one
      // terminal can serve all 65536 pairs.
      t.feed(ColorBytes(std::nullopt, static_cast<uint8_t>(from)));
      ASSERT_EQ(t.ansi.attribute(), from);
      t.feed(ColorBytes(static_cast<uint8_t>(from), static_cast<uint8_t>(to)));
      ASSERT_EQ(t.ansi.attribute(), to) << "from " << from;
    }
  }
}

// Pairs of positions near the edges of the largest screen: the bytes take the interpreter's
// cursor there, and never cost more than the absolute form.
TEST(ConsoleEncoding, CursorMovesReachTheTarget) {
  console_test::Terminal t(132, 60);
  // Text on row 1 is the witness for scrolling: a line feed too many on the last row would leave
  // the cursor on row 60, where the checks in the loop see nothing wrong.
  t.feed("mark");
  // The values sit at the screen edges and where a number gains a digit (9 to 10, 99 to 100),
  // since that changes the length of a sequence and so the choice of form.
  const int cols[] = {1, 2, 3, 9, 10, 11, 12, 99, 100, 101, 102, 131, 132};
  const int rows[] = {1, 2, 3, 9, 10, 11, 12, 58, 59, 60};
  for (int fromCol : cols) {
    for (int fromRow : rows) {
      for (int toCol : cols) {
        for (int toRow : rows) {
          // The start is set on the screen itself, so that it does not depend on the bytes under
          // test.
          t.screen.setCursor(fromCol, fromRow);
          const std::string bytes =
              CursorMoveBytes(pc::CursorPosition{fromCol, fromRow}, {toCol, toRow});
          t.feed(bytes);
          ASSERT_EQ(t.screen.cursor().col, toCol) << fromCol << "," << fromRow;
          ASSERT_EQ(t.screen.cursor().row, toRow) << fromCol << "," << fromRow;
          ASSERT_LE(bytes.size(), CursorMoveBytes(std::nullopt, {toCol, toRow}).size());
        }
      }
    }
  }
  EXPECT_EQ(RowText(t.screen, 1).substr(0, 4), "mark");  // nothing scrolled
}

}  // namespace
