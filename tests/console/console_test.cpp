/*
 * Checks that the console keeps a local text screen and a remote terminal in step while sending
 * few bytes. Host calls go into the console, which updates the screen and writes to a recording
 * line; the tests compare the bytes taken from the line with the cells and cursor of the screen.
 * Moves and colours are held back until a flush or output needs them, so most tests first bring
 * the terminal to a known state and discard those bytes. The last test replays a long random
 * stream into a second terminal and expects the same picture.
 */
#include "board/console/console.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/terminal.h"
#include "support/screen_text.h"

namespace {

using console_test::Bytes;
using console_test::RecordingLine;
using console_test::Terminal;
using namespace std::literals;

// The bytes that a terminal acts on: the console never sends them raw.
constexpr std::string_view kActedOn = "\0\x05\a\b\t\n\v\f\r\x0e\x0f\x1b\x7f"sv;

// A console whose terminal state is known: grey on black, cursor home, screen clear.
class ConsoleTest : public ::testing::Test {
 protected:
  // Clearing the screen tells the console where the terminal stands and in which colour; without
  // it the first output would carry a reset. The bytes of the clear are taken and dropped so that
  // each test starts with an empty line.
  ConsoleTest() {
    screen.setMode(40, 25);
    console.clearScreen();
    line.take();
  }
  pc::CursorPosition cursor() const { return screen.cursor(); }

  // The order matters: the screen refers to the memory, and the console to the screen and the
  // line, so each must be built before its user and destroyed after it.
  pc::Memory memory;
  pc::TextScreen screen{memory};
  RecordingLine line;
  board::Console console{screen, line};
};

// gotoXY takes column then row, counted from 1, while the sequence has row first: (5, 7) leaves as
// 7;5H. The second flush finds the terminal already there and sends nothing.
TEST_F(ConsoleTest, MoveWaitsButTheBiosCursorMovesAtOnce) {
  console.gotoXY(5, 7);
  EXPECT_EQ(line.sent, "");
  EXPECT_EQ(cursor().col, 5);
  EXPECT_EQ(cursor().row, 7);
  console.flush();
  EXPECT_EQ(line.take(), "\x1b[7;5H");
  console.flush();
  EXPECT_EQ(line.take(), "");
}

// The last move before the a is back to where the terminal already stands, so it costs no bytes.
// After the a the cursor is in column 2, and column 3 is one step right; the detour to (20, 20)
// leaves no trace.
TEST_F(ConsoleTest, MoveReplacedByTheNextCostsNothing) {
  console.gotoXY(30, 10);
  console.gotoXY(12, 20);
  console.gotoXY(1, 1);
  console.putChar('a');
  EXPECT_EQ(line.take(), "a");
  console.gotoXY(20, 20);
  console.gotoXY(3, 1);
  console.putChar('b');
  EXPECT_EQ(line.take(), "\x1b[Cb");
  EXPECT_EQ(RowText(screen, 1).substr(0, 4), "a b ");
  EXPECT_EQ(screen.character(20, 20), ' ');
}

// After abc the terminal stands at column 4 of row 1, and each target is reached from there. Row
// 99 is clamped to 25, which is 24 down; column 500 is clamped to 40, which is 36 right; column -5
// becomes 1.
TEST_F(ConsoleTest, MoveUsesWhereTheTerminalStands) {
  struct Case {
    const char* name;
    int col, row;
    std::string bytes;
  } cases[] = {
      {"next row start", 1, 2, "\r\n"},
      {"same row start", 1, 1, "\r"},
      {"back one", 3, 1, "\b"},
      {"down", 4, 2, "\n"},
      {"clamped below", 4, 99, "\x1b[24B"},
      {"clamped left", -5, 1, "\r"},
      {"clamped right", 500, 1, "\x1b[36C"},
  };
  for (const auto& c : cases) {
    console.gotoXY(1, 1);
    console.print("abc");
    line.take();
    console.gotoXY(c.col, c.row);
    console.flush();
    EXPECT_EQ(line.take(), c.bytes) << "case " << c.name;
  }
}

// Forty characters fill the row, and terminals differ on whether the cursor has wrapped yet. A
// relative move could land a row off, so the next one must be absolute.
TEST_F(ConsoleTest, AfterAWrapThePositionIsUnknown) {
  console.print(std::string(40, '='));
  line.take();
  console.gotoXY(1, 2);  // CR LF would do on this screen, but a terminal may wrap otherwise
  console.flush();
  EXPECT_EQ(line.take(), "\x1b[2H");
  console.print(std::string(40, '-'));
  line.take();
  console.putChar('x');  // no move asked for: the wrap carries on as the terminal wraps
  EXPECT_EQ(line.take(), "x");
  EXPECT_EQ(screen.character(1, 3), 'x');
}

// From 0x07 to 0x1F just the bold bit and the blue background change, so 1;44 is sent and the
// foreground is left out. Going to 0x1E and back before a character is printed costs nothing.
TEST_F(ConsoleTest, ColorWaitsForTheNextCharacter) {
  console.setColor(0x1F);
  console.gotoXY(2, 1);
  console.flush();
  EXPECT_EQ(line.take(), "\x1b[C");
  console.putChar('x');
  EXPECT_EQ(line.take(), "\x1b[1;44mx");
  console.setColor(0x1E);
  console.setColor(0x1F);
  console.putChar('y');
  EXPECT_EQ(line.take(), "y");
  EXPECT_EQ(RowAttrs(screen, 1).substr(0, 8), "071F1F07");
}

// No clear has been sent here, so the first character must bring a reset with it. The move to
// column 2 costs nothing, as the a has left the cursor there.
TEST_F(ConsoleTest, FreshConsoleStartsFromUnknown) {
  pc::Memory otherMemory;
  pc::TextScreen other{otherMemory};
  other.setMode(80, 25);
  RecordingLine otherLine;
  board::Console fresh(other, otherLine);
  fresh.putChar('a');
  EXPECT_EQ(otherLine.take(), "\x1b[0ma");
  fresh.gotoXY(2, 1);
  fresh.putChar('b');
  EXPECT_EQ(otherLine.take(), "b");
  fresh.gotoXY(40, 10);
  fresh.flush();
  EXPECT_EQ(otherLine.take(), "\x1b[10;40H");
}

TEST_F(ConsoleTest, PrintSendsNewlineAsCrLf) {
  struct Case {
    const char* name;
    std::string_view text;
    std::string bytes;
  } cases[] = {
      {"newline", "a\nb", "a\r\nb"},
      {"CR LF stays", "a\r\nb", "a\r\nb"},
      {"two newlines", "\n\n", "\r\n\r\n"},
      {"sequences pass", "\x1b[2Cz", "\x1b[2Cz"},
  };
  for (const auto& c : cases) {
    // Starts each case in column 1 of a row away from the edges, and drops the bytes of the move
    // so that they do not mix with those of the text.
    console.gotoXY(1, 5);
    console.flush();
    line.take();
    console.print(c.text);
    EXPECT_EQ(line.take(), c.bytes) << "case " << c.name;
  }
  console.gotoXY(1, 1);
  console.print("one\ntwo");
  EXPECT_EQ(RowText(screen, 1).substr(0, 4), "one ");
  EXPECT_EQ(RowText(screen, 2).substr(0, 4), "two ");
}

TEST_F(ConsoleTest, ControlBytesShowLocallyAndGoOutAsSpaces) {
  const uint8_t shown[] = {0x01, 0x03, 0x10, 0x11, 0x18, 0x1A, 0xDB, 0xFF};
  for (char acted : kActedOn) {
    const auto byte = static_cast<uint8_t>(acted);
    console.gotoXY(5, 3);
    console.flush();
    line.take();
    console.putChar(byte);
    // The z must land in column 6 on both sides: had the control byte gone out as nothing, the
    // terminal would be one column behind the screen.
    console.putChar('z');
    EXPECT_EQ(line.take(), " z") << "byte " << int{byte};
    EXPECT_EQ(screen.character(5, 3), byte) << "byte " << int{byte};
    EXPECT_EQ(screen.character(6, 3), 'z') << "byte " << int{byte};
  }
  for (uint8_t byte : shown) {
    console.gotoXY(5, 3);
    console.flush();
    line.take();
    console.putChar(byte);
    EXPECT_EQ(line.take(), std::string(1, static_cast<char>(byte))) << "byte " << int{byte};
    EXPECT_EQ(screen.character(5, 3), byte) << "byte " << int{byte};
  }
}

TEST_F(ConsoleTest, ClearScreenSendsClearAndHome) {
  console.gotoXY(5, 5);
  console.clearScreen();  // the pending move goes: the clear homes the cursor
  EXPECT_EQ(line.take(), "\x1b[2J\x1b[H");
  console.setColor(0x17);
  // The colour has to go out before the clear, because the terminal erases in the colour then in
  // force. The x that follows needs no colour bytes.
  console.clearScreen();  // cleared in the colour set
  EXPECT_EQ(line.take(), "\x1b[44m\x1b[2J\x1b[H");
  EXPECT_EQ(RowAttrs(screen, 25).substr(0, 4), "1717");
  console.putChar('x');
  EXPECT_EQ(line.take(), "x");
  EXPECT_EQ(screen.cell(1, 1), 0x1700 | 'x');
}

TEST_F(ConsoleTest, RawBytesGoAsGivenAfterThePendingMove) {
  console.gotoXY(1, 3);
  // Raw line feeds get no carriage return, so cd starts in column 3, below where ab ended.
  console.sendRaw(Bytes("ab\ncd\x1b[K"));
  EXPECT_EQ(line.take(), "\n\nab\ncd\x1b[K");
  EXPECT_EQ(RowText(screen, 3).substr(0, 3), "ab ");
  EXPECT_EQ(RowText(screen, 4).substr(0, 5), "  cd ");
}

// Red is 1 in the sequence but 4 in the PC attribute, and bold adds 8, which gives 0x0C.
TEST_F(ConsoleTest, ColorsSetByTextBecomeTheColor) {
  console.print("\x1b[1;31m");
  EXPECT_EQ(console.color(), 0x0C);
  console.putChar('x');
  EXPECT_EQ(line.take(), "\x1b[1;31mx");
  // Raw bytes that set no colour leave the colour asked for.
  console.setColor(0x1F);
  // The raw ab is drawn in the old 0x0C, since the new colour is still waiting; it takes effect
  // with the y.
  console.sendRaw(Bytes("ab"));
  EXPECT_EQ(console.color(), 0x1F);
  console.putChar('y');
  EXPECT_EQ(RowAttrs(screen, 1).substr(0, 8), "0C0C0C1F");
}

// Regression: under SGR 7 an incremental colour change would land on the other half.
TEST_F(ConsoleTest, ReverseVideoMakesTheColorUnknown) {
  const uint8_t wanted[] = {0x07, 0x70, 0x17, 0x0F, 0x1E, 0x47};
  for (uint8_t attribute : wanted) {
    console.gotoXY(1, 2);
    // Turned on again for each colour, so that no pass gains from the reset of the one before.
    console.print("\x1b[7m");
    console.setColor(attribute);
    console.putChar('r');
    EXPECT_EQ(screen.attribute(1, 2), attribute) << "attribute " << int{attribute};
    EXPECT_EQ(console.interpreter().attribute(), attribute) << "attribute " << int{attribute};
  }
}

// Random host calls: the local screen is what a fresh terminal makes of the same stream.
TEST(Console, LocalScreenMatchesTheStream) {
  const struct { int cols, rows; } sizes[] = {{40, 25}, {80, 25}, {132, 60}};
  for (const auto& size : sizes) {
    pc::Memory memory;
    pc::TextScreen screen{memory};
    screen.setMode(size.cols, size.rows);
    RecordingLine line;
    board::Console console(screen, line);
    // A fixed seed gives the same calls on every run, so a failure can be repeated.
    std::mt19937 random(7);
    auto pick = [&](int count) {
      return static_cast<int>(random() % static_cast<uint32_t>(count));
    };
    for (int call = 0; call < 4000; ++call) {
      switch (pick(8)) {
        case 0:
        case 1:
          // Runs from -1 to two past the last column and row, so that clamping is exercised at
          // each edge.
          console.gotoXY(pick(size.cols + 4) - 1, pick(size.rows + 4) - 1);
          break;
        case 2:
          console.setColor(static_cast<uint8_t>(pick(256)));
          break;
        case 3:
          console.print(pick(2) ? "item\none" : "\x1b[1;33;44mbar\x1b[0m \x1b[7mrev");
          break;
        case 4:
          if (pick(20) == 0) console.clearScreen();
          break;
        case 5:
          console.flush();
          break;
        default: {
          // One time in three a whole screen width is printed, which forces a wrap from any
          // column.
          const int count = pick(3) == 0 ? size.cols : 1;
          for (int i = 0; i < count; ++i) {
            const auto byte = static_cast<uint8_t>(1 + pick(255));
            // Bytes that a terminal acts on go out as spaces but show locally as themselves, so
            // they would make the two screens differ by design; # takes their place.
            console.putChar(kActedOn.find(static_cast<char>(byte)) == kActedOn.npos ? byte : '#');
          }
        }
      }
    }
    // A move still pending would leave the fresh terminal's cursor behind the local one.
    console.flush();
    Terminal fresh(size.cols, size.rows);
    fresh.feed(line.sent);
    for (int row = 1; row <= size.rows; ++row) {
      ASSERT_EQ(RowText(screen, row), RowText(fresh.screen, row)) << "row " << row;
      ASSERT_EQ(RowAttrs(screen, row), RowAttrs(fresh.screen, row)) << "row " << row;
    }
    EXPECT_EQ(screen.cursor().col, fresh.screen.cursor().col);
    EXPECT_EQ(screen.cursor().row, fresh.screen.cursor().row);
  }
}

}  // namespace
