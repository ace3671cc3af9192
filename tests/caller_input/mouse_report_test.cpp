// The terminal's mouse reports as the input stage reads them: SGR and X10 forms, clicks and the
// rest, and what is no report.
#include "board/caller_input/mouse_report.h"

#include <gtest/gtest.h>

#include <string>

#include "board/caller_input/caller_input.h"

namespace {

// Each case feeds its bytes singly into a fresh CallerInput, so no state carries over, then asks
// MouseReportOf about the key that the last byte completes.
TEST(MouseReport, FormsOfTheReports) {
  struct Case {
    const char* name;
    std::string sent;
    bool report;
    // Cells count from 1. X10 sends each as one byte, 32 plus the cell: '!' is 33, so cell 1, and
    // column 80 goes as 112.
    int col = 0;
    int row = 0;
    // True just for a left press, with or without Ctrl; a release, wheel, drag or other button is
    // a report but no click.
    bool click = false;
  } cases[] = {
      {"SGR left press", "\x1b[<0;10;4M", true, 10, 4, true},
      {"SGR left release", "\x1b[<0;10;4m", true, 10, 4, false},
      {"SGR right press", "\x1b[<2;10;4M", true, 10, 4, false},
      {"SGR middle press", "\x1b[<1;10;4M", true, 10, 4, false},
      {"SGR Ctrl-click", "\x1b[<16;3;2M", true, 3, 2, true},
      {"SGR wheel", "\x1b[<64;3;2M", true, 3, 2, false},
      {"SGR drag", "\x1b[<32;3;2M", true, 3, 2, false},
      {"SGR large cells", "\x1b[<0;200;100M", true, 200, 100, true},
      {"SGR without a row", "\x1b[<0;10M", false},
      {"SGR of cell 0", "\x1b[<0;0;4M", false},
      {"SGR with a letter inside", "\x1b[<0;1x;4M", false},
      {"X10 left press at 1,1", "\x1b[M !!", true, 1, 1, true},
      {"X10 press at 80,25", std::string("\x1b[M ") + char(32 + 80) + char(32 + 25), true, 80, 25,
       true},
      {"X10 release", "\x1b[M#!!", true, 1, 1, false},
      {"X10 wheel", "\x1b[M`!!", true, 1, 1, false},
      {"a cursor key", "\x1b[B", false},
      {"a function key", "\x1b[21~", false},
  };
  for (const auto& c : cases) {
    board::CallerInput input;
    std::optional<board::Key> key;
    // Each byte overwrites `key`, so a case's last byte must be the one that completes it.
    for (const char byte : c.sent) key = input.byte(static_cast<uint8_t>(byte));
    ASSERT_TRUE(key) << "case " << c.name;
    const auto report = board::MouseReportOf(*key);
    ASSERT_EQ(report.has_value(), c.report) << "case " << c.name;
    if (!report) continue;
    EXPECT_EQ(report->col, c.col) << "case " << c.name;
    EXPECT_EQ(report->row, c.row) << "case " << c.name;
    EXPECT_EQ(report->click, c.click) << "case " << c.name;
  }
}

// A report cut short by the lull, or longer than the cap, is no report, and nothing of it is
// typed.
TEST(MouseReport, CutShortOrOverlongIsNone) {
  board::CallerInput input;
  // The std::string matters: looping over the bare literal would also feed its terminating NUL,
  // here as the column byte.
  for (const char byte : std::string("\x1b[M "))
    ASSERT_FALSE(input.byte(static_cast<uint8_t>(byte)));
  const auto cut = input.lull();
  ASSERT_TRUE(cut);
  EXPECT_FALSE(board::MouseReportOf(*cut));
  std::optional<board::Key> key;
  // Twenty digits of column overrun the cap, yet the key is still handed over at the closing M,
  // marked capped.
  for (const char byte : "\x1b[<0;" + std::string(20, '1') + ";4M")
    key = input.byte(static_cast<uint8_t>(byte));
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->capped);
  EXPECT_FALSE(board::MouseReportOf(*key));
}

}  // namespace
