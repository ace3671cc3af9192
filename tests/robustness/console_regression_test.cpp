// Faults the fuzzers found in the host's console.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "board/console/console.h"
#include "pc/machine.h"

namespace robustness {
namespace {

class KeptLine : public board::LineSink {
 public:
  void send(std::span<const uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  std::vector<uint8_t> bytes_;
};

// Regression: a byte that a terminal acts on (ESC, CR...), written while printed text had left
// an escape sequence open, showed its glyph on the local screen but ended the sequence as a
// space at the caller's terminal: the two screens differed from there on.
TEST(ConsoleRegression, ControlByteInsideAnOpenSequenceKeepsBothScreensAlike) {
  for (const char* open : {"\x1b[5", "\x1b[", "\x1b", "\x1b(", "\x1b[1;3"}) {
    pc::Machine local;
    KeptLine line;
    board::Console console(local.screen, line);
    console.gotoXY(5, 2);
    console.print(open);
    console.putChar(0x1B);
    console.putChar(0x0D);
    console.gotoXY(5, 3);
    console.putChar('X');
    console.flush();

    pc::Machine remote;
    board::AnsiInterpreter terminal(remote.screen);
    terminal.feed(line.bytes_);
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col)
        ASSERT_EQ(local.screen.cell(col, row), remote.screen.cell(col, row))
            << "open sequence " << std::string(open).substr(1) << ": cell (" << col << ", " << row
            << ")";
    EXPECT_EQ(local.screen.character(5, 3), 'X');
  }
}

// How long `text` takes to print at row `row` of a 132 x 60 screen.
std::chrono::nanoseconds PrintTime(int row, const std::string& text) {
  pc::Machine local(pc::Environment::Default(), 132, 60);
  KeptLine line;
  board::Console console(local.screen, line);
  console.gotoXY(1, row);
  const auto start = std::chrono::steady_clock::now();
  console.print(text);
  return std::chrono::steady_clock::now() - start;
}

// Regression: every line feed at the last row moved the screen up cell by cell, so a menu or
// a screen file of many line feeds kept a node busy for seconds. A scroll costs about as much
// as a few dozen line feeds that do not scroll, not hundreds.
TEST(ConsoleRegression, ScrollingIsOneMoveOfTheScreen) {
  constexpr int kFeeds = 20'000;
  std::string plain;  // line feeds that never reach the last row
  while (plain.size() < kFeeds) plain += std::string(58, '\n') + "\x1b[H";
  const auto unscrolled = PrintTime(1, plain);
  const auto scrolled = PrintTime(60, std::string(kFeeds, '\n'));
  EXPECT_LT(scrolled, unscrolled * 150)
      << "scrolling " << scrolled.count() / kFeeds << " ns a line, a line feed "
      << unscrolled.count() / kFeeds << " ns";

  pc::Machine local(pc::Environment::Default(), 132, 60);
  KeptLine line;
  board::Console console(local.screen, line);
  console.gotoXY(1, 59);
  console.print("top\n\n");
  EXPECT_EQ(local.screen.character(1, 58), 't');
  EXPECT_EQ(local.screen.character(3, 58), 'p');
  EXPECT_EQ(local.screen.cell(1, 60), pc::kBlankCell);
}

}  // namespace
}  // namespace robustness
