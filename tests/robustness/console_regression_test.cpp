// Faults the fuzzers found in the host's console.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/host_console/console.h"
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

// What printing `text` from row `row` of a 132 x 60 screen costs: the cells written one at a
// time, and the bytes sent to the caller.
struct PrintCost {
  uint64_t cellWrites = 0;
  size_t lineBytes = 0;
};

PrintCost PrintAt(int row, const std::string& text) {
  pc::Machine local(pc::Environment::Default(), 132, 60);
  KeptLine line;
  board::Console console(local.screen, line);
  console.gotoXY(1, row);
  console.flush();
  line.bytes_.clear();
  const uint64_t before = local.screen.cellWrites();
  console.print(text);
  console.flush();
  return {local.screen.cellWrites() - before, line.bytes_.size()};
}

// Regression: every line feed at the last row moved the screen up cell by cell, so a menu or
// a screen file of many line feeds kept a node busy for seconds. A scroll is one move of the
// video memory: it writes no cell one by one but those of the new blank row, and sends the
// caller what a line feed that does not scroll sends.
TEST(ConsoleRegression, ScrollingIsOneMoveOfTheScreen) {
  constexpr uint64_t kFeeds = 2'000;
  constexpr uint64_t kCols = 132;
  const PrintCost unscrolled = PrintAt(1, std::string(58, '\n'));
  const PrintCost scrolled = PrintAt(60, std::string(kFeeds, '\n'));
  EXPECT_LE(scrolled.cellWrites, kFeeds * kCols)
      << "a scroll wrote " << scrolled.cellWrites / kFeeds << " cells one by one";
  EXPECT_EQ(scrolled.lineBytes * 58, unscrolled.lineBytes * kFeeds)
      << "line bytes of " << kFeeds << " scrolling feeds: " << scrolled.lineBytes;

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
