#include "board/host_console/console.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "host_console/terminal.h"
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
  ConsoleTest() {
    screen.setMode(40, 25);
    console.clearScreen();
    line.take();
  }
  pc::CursorPosition cursor() const { return screen.cursor(); }

  pc::Memory memory;
  pc::TextScreen screen{memory};
  RecordingLine line;
  board::Console console{screen, line};
};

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

TEST_F(ConsoleTest, MoveReplacedByTheNextCostsNothing) {
  console.gotoXY(30, 10);
  console.gotoXY(12, 20);
  console.gotoXY(1, 1);
  console.putChar('a');
  console.flush();
  EXPECT_EQ(line.take(), "a");
  console.gotoXY(20, 20);
  console.gotoXY(3, 1);
  console.putChar('b');
  console.flush();
  EXPECT_EQ(line.take(), " b");  // the blank between, written again, is shorter than ESC [ C
  EXPECT_EQ(RowText(screen, 1).substr(0, 4), "a b ");
  EXPECT_EQ(screen.character(20, 20), ' ');
}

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

TEST_F(ConsoleTest, ColorWaitsForTheNextCharacter) {
  console.setColor(0x1F);
  console.gotoXY(2, 1);
  console.flush();
  EXPECT_EQ(line.take(), " ");  // the blank written again: shorter than ESC [ C
  console.putChar('x');
  console.flush();
  EXPECT_EQ(line.take(), "\x1b[1;44mx");
  console.setColor(0x1E);
  console.setColor(0x1F);
  console.putChar('y');
  console.flush();
  EXPECT_EQ(line.take(), "y");
  EXPECT_EQ(RowAttrs(screen, 1).substr(0, 8), "071F1F07");
}

TEST_F(ConsoleTest, FreshConsoleStartsFromUnknown) {
  pc::Memory otherMemory;
  pc::TextScreen other{otherMemory};
  other.setMode(80, 25);
  RecordingLine otherLine;
  board::Console fresh(other, otherLine);
  fresh.putChar('a');
  EXPECT_EQ(otherLine.take(), "\x1b[ma");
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
    console.clearScreen();  // a 'z' already shown would cost nothing
    console.gotoXY(5, 3);
    console.flush();
    line.take();
    console.putChar(byte);
    console.putChar('z');
    console.flush();
    EXPECT_EQ(line.take(), " z") << "byte " << int{byte};
    EXPECT_EQ(screen.character(5, 3), byte) << "byte " << int{byte};
    EXPECT_EQ(screen.character(6, 3), 'z') << "byte " << int{byte};
  }
  for (uint8_t byte : shown) {
    console.gotoXY(5, 3);
    console.flush();
    line.take();
    console.putChar(byte);
    console.flush();
    EXPECT_EQ(line.take(), std::string(1, static_cast<char>(byte))) << "byte " << int{byte};
    EXPECT_EQ(screen.character(5, 3), byte) << "byte " << int{byte};
  }
}

TEST_F(ConsoleTest, ClearScreenSendsClearAndHome) {
  console.gotoXY(5, 5);
  console.clearScreen();  // the pending move goes: the clear homes the cursor
  EXPECT_EQ(line.take(), "\x1b[2J\x1b[H");
  console.setColor(0x17);
  console.clearScreen();  // cleared in the colour set
  EXPECT_EQ(line.take(), "\x1b[44m\x1b[2J\x1b[H");
  EXPECT_EQ(RowAttrs(screen, 25).substr(0, 4), "1717");
  console.putChar('x');
  console.flush();
  EXPECT_EQ(line.take(), "x");
  EXPECT_EQ(screen.cell(1, 1), 0x1700 | 'x');
}

TEST_F(ConsoleTest, RawBytesGoAsGivenAfterThePendingMove) {
  console.gotoXY(1, 3);
  console.sendRaw(Bytes("ab\ncd\x1b[K"));
  EXPECT_EQ(line.take(), "\n\nab\ncd\x1b[K");
  EXPECT_EQ(RowText(screen, 3).substr(0, 3), "ab ");
  EXPECT_EQ(RowText(screen, 4).substr(0, 5), "  cd ");
}

TEST_F(ConsoleTest, ColorsSetByTextBecomeTheColor) {
  console.print("\x1b[1;31m");
  EXPECT_EQ(console.color(), 0x0C);
  console.putChar('x');
  console.flush();
  EXPECT_EQ(line.take(), "\x1b[1;31mx");
  // Raw bytes that set no colour leave the colour asked for.
  console.setColor(0x1F);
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
    console.print("\x1b[7m");
    console.setColor(attribute);
    console.putChar('r');
    console.flush();
    EXPECT_EQ(screen.attribute(1, 2), attribute) << "attribute " << int{attribute};
    EXPECT_EQ(console.interpreter().attribute(), attribute) << "attribute " << int{attribute};
  }
}

// Cells that already show what is put cost nothing; the cursor moves past them, or writes them
// again where that is shorter; blanks that reach the row's end are one ESC [ K.
// Until the terminal's whole screen is cleared, it may show anything: no cell is taken as shown.
// A clear in the host's text counts as the console's own.
TEST(Console, CellsCountAsShownOnlyAfterAClear) {
  struct Case {
    const char* name;
    std::string text;   // sent by a fresh console
    std::string bytes;  // "ab" put again where the text wrote it
  } cases[] = {
      {"no clear: sent again", "ab", "\rab"},
      {"a clear in the text: nothing", "\x1b[2Jab", ""},
  };
  for (const auto& c : cases) {
    pc::Memory memory;
    pc::TextScreen screen{memory};
    screen.setMode(80, 25);
    RecordingLine line;
    board::Console console(screen, line);
    console.print(c.text);
    line.take();
    console.gotoXY(1, 1);
    console.putChar('a');
    console.putChar('b');
    console.flush();
    EXPECT_EQ(line.take(), c.bytes) << "case " << c.name;
  }
}

TEST_F(ConsoleTest, SendsOnlyWhatChangesOnTheCallersScreen) {
  struct Case {
    const char* name;
    std::string shown;  // row 1 from column `col` before
    int col;
    uint8_t color;
    std::string put;  // put from column `col`, then flushed
    std::string bytes;
  } cases[] = {
      {"the same cells again", "abcdef", 1, 0x07, "abcdef", ""},
      {"one cell changed", "abcdef", 1, 0x07, "abXdef", "\x1b[4DXdef"},
      {"a colour change is no match", "ab", 1, 0x0F, "ab", "\r\x1b[1mab"},
      {"blanks to the row's end", "0123456789", 31, 0x07, "          ", "\x1b[1;31H\x1b[K\x1b[9C"},
      {"the erase starts at the first change", "  23456789", 31, 0x07, "          ",
       "\x1b[1;33H\x1b[K\x1b[7C"},
      {"two blanks are shorter than ESC [ K", "ab", 39, 0x07, "  ", "\x1b[1;39H  "},
      {"no erase in a blinking colour", "0123", 37, 0x87, "    ", "\x1b[1;37H\x1b[5m    "},
      {"blanks short of the row's end", "0123456789ab", 11, 0x07, "          ",
       "\x1b[12D          "},
      {"blanks up to blanks at the row's end", "0123456789", 11, 0x07, "          ",
       "\x1b[10D\x1b[K\x1b[10C"},
  };
  for (const auto& c : cases) {
    console.setColor(0x07);
    console.clearScreen();
    console.gotoXY(c.col, 1);
    console.print(c.shown);
    line.take();
    console.setColor(c.color);
    console.gotoXY(c.col, 1);
    for (char ch : c.put) console.putChar(static_cast<uint8_t>(ch));
    console.flush();
    const std::string bytes = line.take();
    EXPECT_EQ(bytes, c.bytes) << "case " << c.name;
    EXPECT_EQ(RowText(screen, 1).substr(static_cast<size_t>(c.col - 1), c.put.size()), c.put)
        << "case " << c.name;
    EXPECT_EQ(screen.attribute(c.col, 1), c.color) << "case " << c.name;
    const int end = c.col + static_cast<int>(c.put.size());
    EXPECT_EQ(cursor().col, std::min(end, 40)) << "case " << c.name;
    console.putChar('z');  // the next character follows the last one put, wrapping at the end
    EXPECT_EQ(screen.character(end > 40 ? 1 : end, end > 40 ? 2 : 1), 'z') << "case " << c.name;
  }
}

// The cells of a step are held until the host waits, and their rows painted in the cheapest
// order: the bar's new place first, in the colour in force, then the old place.
TEST_F(ConsoleTest, AStepsRowsGoInTheCheapestOrder) {
  const auto put = [&](int col, int row, uint8_t colour, char c) {
    console.gotoXY(col, row);
    console.setColor(colour);
    console.putChar(static_cast<uint8_t>(c));
    console.flush();
  };
  put(10, 8, 0x0F, 'B');
  put(10, 5, 0x1F, 'A');  // the bar on A, its colour in force
  console.gotoXY(11, 8);
  console.flush();
  line.take();
  // The loop's move: A restored, then B highlighted, as the module puts them.
  console.gotoXY(10, 5);
  console.setColor(0x0F);
  console.putChar('A');
  EXPECT_EQ(screen.attribute(10, 5), 0x0F);  // the local screen shows each cell at once
  console.gotoXY(10, 8);
  console.setColor(0x1F);
  console.putChar('B');
  EXPECT_EQ(line.sent, "");
  console.flush();
  const std::string bytes = line.take();
  // BS B, then ESC [ 3 A BS ESC [ 4 0 m A, LF LF LF: 16 bytes (21 in the loop's order).
  EXPECT_EQ(bytes.size(), 16u) << bytes;
  EXPECT_LT(bytes.find('B'), bytes.find('A')) << bytes;
  EXPECT_EQ(screen.cell(10, 5), 0x0F00 | 'A');
  EXPECT_EQ(screen.cell(10, 8), 0x1F00 | 'B');
  EXPECT_EQ(cursor().col, 11);
  EXPECT_EQ(cursor().row, 8);
}

// Regression: text after a skipped last cell must meet the terminal waiting to wrap there.
TEST_F(ConsoleTest, TextAfterASkippedLastCellSeesTheWaitingWrap) {
  console.gotoXY(40, 1);
  console.putChar('q');
  console.gotoXY(40, 1);
  console.putChar('q');  // already shown: nothing sent yet
  console.print("\x1b[s");
  console.gotoXY(1, 5);
  console.print("\x1b[uw");
  Terminal fresh(40, 25);
  fresh.feed(line.sent);
  EXPECT_EQ(RowText(screen, 1), RowText(fresh.screen, 1));
  EXPECT_EQ(RowText(screen, 2), RowText(fresh.screen, 2));
  EXPECT_EQ(screen.character(40, 1), fresh.screen.character(40, 1));
}

// A terminal that restores the colours with the cursor at ESC [ u, as xterm, tmux and xterm.js
// do (the interpreter restores only the position, as ANSI.SYS does).
struct RestoringTerminal : Terminal {
  RestoringTerminal(int cols, int rows) : Terminal(cols, rows) {}
  void feed(std::string_view bytes) {
    for (const char byte : bytes) {
      ansi.feed(static_cast<uint8_t>(byte));
      last = (last.size() < 3 ? last : last.substr(1)) + byte;
      if (last == "\x1b[s") {
        saved = ansi.attribute();
        savedReversed = ansi.reversed();
      } else if (last == "\x1b[u") {
        ansi.feed(Bytes(SgrOf(saved, savedReversed)));
      }
    }
  }
  // The SGR that sets a shown attribute from nothing.
  static std::string SgrOf(uint8_t shown, bool reversed) {
    constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int fg = reversed ? shown >> 4 & 7 : shown & 7,
              bg = reversed ? shown & 7 : shown >> 4 & 7;
    std::string sgr = "\x1b[0";
    if (shown & 0x08) sgr += ";1";
    if (shown & 0x80) sgr += ";5";
    sgr += ";3" + std::to_string(kAnsi[fg]) + ";4" + std::to_string(kAnsi[bg]);
    return sgr + (reversed ? ";7m" : "m");
  }
  std::string last;
  uint8_t saved = 0x07;
  bool savedReversed = false;
};

// Random host calls: the local screen is what a fresh terminal makes of the same stream, one that
// keeps the colour at a cursor restore and one that restores the colour saved with the cursor.
TEST(Console, LocalScreenMatchesTheStream) {
  const struct { int cols, rows; } sizes[] = {{40, 25}, {80, 25}, {132, 60}};
  for (const auto& size : sizes) {
    pc::Memory memory;
    pc::TextScreen screen{memory};
    screen.setMode(size.cols, size.rows);
    RecordingLine line;
    board::Console console(screen, line);
    std::mt19937 random(7);
    auto pick = [&](int count) {
      return static_cast<int>(random() % static_cast<uint32_t>(count));
    };
    for (int call = 0; call < 4000; ++call) {
      switch (pick(9)) {
        case 0:
        case 1:
          console.gotoXY(pick(size.cols + 4) - 1, pick(size.rows + 4) - 1);
          break;
        case 2:
          console.setColor(static_cast<uint8_t>(pick(256)));
          break;
        case 3: {
          static const char* const texts[] = {"item\none", "\x1b[1;33;44mbar\x1b[0m \x1b[7mrev",
                                              "\x1b[s",    "\x1b[u",
                                              "\x1b[uab",  "\x1b[u\x1b[44mc"};
          console.print(texts[pick(6)]);
          break;
        }
        case 4:
          if (pick(20) == 0) console.clearScreen();
          break;
        case 5:
          console.flush();
          break;
        case 6: {
          // Blanks, often to the row's end, and the same cells again: some cost nothing.
          const int col = pick(size.cols) + 1, row = pick(size.rows) + 1;
          const int count = pick(2) ? size.cols - col + 1 : pick(6) + 1;
          for (int again = 0; again < 2; ++again) {
            console.gotoXY(col, row);
            for (int i = 0; i < count; ++i) console.putChar(pick(8) ? ' ' : 'x');
          }
          break;
        }
        default: {
          const int count = pick(3) == 0 ? size.cols : 1;
          for (int i = 0; i < count; ++i) {
            const auto byte = static_cast<uint8_t>(1 + pick(255));
            console.putChar(kActedOn.find(static_cast<char>(byte)) == kActedOn.npos ? byte : '#');
          }
        }
      }
    }
    console.flush();
    Terminal fresh(size.cols, size.rows);
    fresh.feed(line.sent);
    RestoringTerminal restoring(size.cols, size.rows);
    restoring.feed(line.sent);
    for (const Terminal* terminal : {&fresh, static_cast<Terminal*>(&restoring)}) {
      const char* kind = terminal == &fresh ? "keeps the colour" : "restores the colour";
      for (int row = 1; row <= size.rows; ++row) {
        ASSERT_EQ(RowText(screen, row), RowText(terminal->screen, row)) << kind << ", row " << row;
        ASSERT_EQ(RowLooks(screen, row), RowLooks(terminal->screen, row))
            << kind << ", row " << row;
      }
      EXPECT_EQ(screen.cursor().col, terminal->screen.cursor().col) << kind;
      EXPECT_EQ(screen.cursor().row, terminal->screen.cursor().row) << kind;
    }
  }
}

}  // namespace

// Blanks as the caller sees them: a blank's foreground shows nowhere, so a blank already shown
// in its background is skipped, and ESC [ K erases outside black only on a terminal that erases
// in the colour in effect.
TEST(Console, BlanksGoAsTheCallerSeesThem) {
  struct Case {
    const char* name;
    bool erasesInColour;
    uint8_t shownColour;  // row 1 as shown before: blanks in it
    uint8_t putColour;    // the blanks put over all of row 1
    std::string expected;
  };
  const Case cases[] = {
      {"a blank in another foreground is shown already", false, 0x03, 0x0E, ""},
      {"bold and foreground on blue show nowhere", true, 0x1F, 0x17, ""},
      {"blue over black, ESC [ K in blue", true, 0x07, 0x1E, "\x1b[H\x1b[1;33;44m\x1b[K"},
      {"blue over black, no ESC [ K in blue", false, 0x07, 0x1E,
       "\x1b[H\x1b[1;33;44m" + std::string(40, ' ')},
      {"black over blue, ESC [ K in black anywhere", false, 0x17, 0x0C, "\x1b[H\x1b[1;31m\x1b[K"},
      {"a bright background is never erased", true, 0x07, 0x9F,
       "\x1b[H\x1b[1;5;44m" + std::string(40, ' ')},
  };
  for (const Case& c : cases) {
    pc::Memory memory;
    pc::TextScreen screen{memory};
    screen.setMode(40, 25);
    RecordingLine line;
    line.erases = c.erasesInColour;
    board::Console console{screen, line};
    console.clearScreen();
    console.setColor(c.shownColour);
    console.gotoXY(1, 1);
    for (int col = 1; col <= 40; ++col) console.putChar(' ');
    console.gotoXY(1, 3);
    console.setColor(0x07);
    console.putChar('x');
    console.flush();
    line.take();
    console.setColor(c.putColour);
    console.gotoXY(1, 1);
    for (int col = 1; col <= 40; ++col) console.putChar(' ');
    console.gotoXY(2, 3);
    console.flush();
    const std::string sent = line.take();
    EXPECT_EQ(sent.substr(0, sent.rfind("\x1b[")), c.expected) << c.name;  // less the last move
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string attrs;
    for (int col = 1; col <= 40; ++col) attrs += {kHex[c.putColour >> 4], kHex[c.putColour & 15]};
    EXPECT_EQ(RowAttrs(screen, 1), attrs) << c.name << ": the local screen keeps the host's cells";
  }
}
