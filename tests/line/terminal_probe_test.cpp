// The connect probe as a state machine, and the scanner that takes its answers out of the
// caller's bytes.
#include "board/line/terminal_probe.h"

#include <gtest/gtest.h>

namespace {

using board::Encoding;
using board::PositionReport;
using State = board::TerminalProbe::State;
using Bytes = std::vector<uint8_t>;

// Checks the probe that learns a terminal's window size and encoding from two cursor position
// reports, and the scanner that parts such reports from the caller's keys. The probe is fed
// reports and clock ticks directly, with time as plain numbers, so no test really waits. The
// scanner is fed pieces of bytes made by B: scan() appends to the vectors for keys and reports,
// and release() hands on bytes held back as the possible start of a report.
Bytes B(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(TerminalProbe, Transitions) {
  constexpr int64_t kStart = 1000;
  // The deadline counts from the start given to the constructor, and a tick exactly at this moment
  // is already too late.
  constexpr int64_t kLate = kStart + board::TerminalProbe::kTimeoutMs;
  struct Event {
    // An event with a report leaves `nowMs` at 0 unused, as report() takes no time.
    std::optional<PositionReport> report;  // else a tick at `nowMs`
    int64_t nowMs = 0;
  };
  // The first report is row then column, while the window is width then height: {30, 100} becomes
  // {100, 30}. The column of the second tells the encoding: 1 or 2 means UTF-8, while three CP437
  // glyphs move the cursor from column 1 to 4. `outstanding` starts at 2 and drops by one with
  // each report accepted; a timeout leaves it as it is, since those answers may still arrive.
  struct Case {
    const char* name;
    std::vector<Event> events;
    State state;
    Encoding encoding;
    std::optional<board::WindowSize> window;
    int outstanding;
  } cases[] = {
      {"waiting for the size",
       {{std::nullopt, kStart}},
       State::AwaitingSize,
       Encoding::Cp437,
       std::nullopt,
       2},
      {"waiting for the width",
       {{PositionReport{30, 100}}},
       State::AwaitingWidth,
       Encoding::Cp437,
       board::WindowSize{100, 30},
       1},
      {"UTF-8: the cursor stayed",
       {{PositionReport{25, 80}}, {PositionReport{25, 1}}},
       State::Answered,
       Encoding::Utf8,
       board::WindowSize{80, 25},
       0},
      {"UTF-8 that shows the character",
       {{PositionReport{25, 80}}, {PositionReport{25, 2}}},
       State::Answered,
       Encoding::Utf8,
       board::WindowSize{80, 25},
       0},
      {"CP437: three glyphs",
       {{PositionReport{20, 70}}, {PositionReport{20, 4}}},
       State::Answered,
       Encoding::Cp437,
       board::WindowSize{70, 20},
       0},
      {"silent until the deadline",
       {{std::nullopt, kLate - 1}, {std::nullopt, kLate}},
       State::TimedOut,
       Encoding::Cp437,
       std::nullopt,
       2},
      {"the size, then silence",
       {{PositionReport{25, 80}}, {std::nullopt, kLate}},
       State::TimedOut,
       Encoding::Cp437,
       board::WindowSize{80, 25},
       1},
      {"a report after the deadline changes nothing",
       {{std::nullopt, kLate}, {PositionReport{25, 80}}},
       State::TimedOut,
       Encoding::Cp437,
       std::nullopt,
       2},
      {"a third report changes nothing",
       {{PositionReport{25, 80}},
        {PositionReport{25, 1}},
        {PositionReport{25, 4}},
        {std::nullopt, kLate}},
       State::Answered,
       Encoding::Utf8,
       board::WindowSize{80, 25},
       0},
      {"a report of no position is none",
       {{PositionReport{0, 0}}},
       State::AwaitingSize,
       Encoding::Cp437,
       std::nullopt,
       2},
  };
  for (const auto& c : cases) {
    board::TerminalProbe probe(kStart);
    for (const auto& event : c.events) {
      if (event.report)
        probe.report(*event.report);
      else
        probe.tick(event.nowMs);
    }
    EXPECT_EQ(probe.state(), c.state) << "case " << c.name;
    EXPECT_EQ(probe.encoding(), c.encoding) << "case " << c.name;
    // A size learned before the timeout is kept, while the encoding stays at CP437 unless the
    // second report says otherwise.
    EXPECT_EQ(probe.window(), c.window) << "case " << c.name;
    EXPECT_EQ(probe.reportsOutstanding(), c.outstanding) << "case " << c.name;
  }
}

TEST(TerminalProbe, WaitsNoLongerThanItsTimeout) {
  board::TerminalProbe probe(0);
  EXPECT_EQ(probe.waitMs(0), board::TerminalProbe::kTimeoutMs);
  EXPECT_EQ(probe.waitMs(500), board::TerminalProbe::kTimeoutMs - 500);
  // Past the deadline the wait is held at 0 and does not become -1.
  EXPECT_EQ(probe.waitMs(board::TerminalProbe::kTimeoutMs + 1), 0);
  probe.report({25, 80});
  probe.report({25, 1});
  // With both answers in there is nothing left to wait for, though the deadline is still a full
  // timeout away.
  EXPECT_EQ(probe.waitMs(0), 0);
}

TEST(TerminalProbe, TheQuestionLeavesTheCursorWhereItWas) {
  const std::string_view question = board::TerminalProbe::kQuestion;
  EXPECT_TRUE(question.starts_with("\x1b[s"));
  // The erase has to precede the restore, because it clears from the cursor to the end of the line
  // and would otherwise strike the place the cursor came from.
  EXPECT_TRUE(question.ends_with("\x1b[K\x1b[u"));  // the glyphs erased, the cursor back
}

TEST(ReportScanner, TakesReportsOutOfTheCallersBytes) {
  // `keys` expects every byte that is not part of a report, unchanged and in order. ESC [ 1 ; 5 C
  // looks like a report until its last letter, so it must come out whole; the run of twenty digits
  // even ends in R and is still handed on because of its length.
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string keys;
    std::vector<PositionReport> reports;
  } cases[] = {
      {"a report alone", {"\x1b[25;80R"}, "", {{25, 80}}},
      {"two reports and keys", {"a\x1b[25;80R\x1b[25;1Rb"}, "ab", {{25, 80}, {25, 1}}},
      {"split over three reads", {"\x1b[2", "5;8", "0R"}, "", {{25, 80}}},
      {"cursor keys are keys", {"\x1b[B\x1bOA"}, "\x1b[B\x1bOA", {}},
      {"a function key with numbers", {"\x1b[11~"}, "\x1b[11~", {}},
      {"a modified key is no report", {"\x1b[1;5C"}, "\x1b[1;5C", {}},
      {"Esc Esc", {"\x1b\x1b[B"}, "\x1b\x1b[B", {}},
      {"too long to be a report",
       {"\x1b[" + std::string(20, '1') + ";1R"},
       "\x1b[" + std::string(20, '1') + ";1R",
       {}},
  };
  for (const auto& c : cases) {
    // One scanner serves all pieces of a case, since a report split over reads is put together
    // from what it remembers between calls.
    board::ReportScanner scanner;
    Bytes keys;
    std::vector<PositionReport> reports;
    for (const auto& piece : c.pieces) scanner.scan(B(piece), keys, reports);
    scanner.release(keys, false);
    EXPECT_EQ(std::string(keys.begin(), keys.end()), c.keys) << "case " << c.name;
    EXPECT_EQ(reports, c.reports) << "case " << c.name;
  }
}

TEST(ReportScanner, HandsOnABareEscAtOnceButHoldsAReportBegun) {
  board::ReportScanner scanner;
  Bytes keys;
  std::vector<PositionReport> reports;
  scanner.scan(B("\x1b"), keys, reports);
  // A lone Esc may be the key itself, so it must not wait for more bytes; ESC [ 25 ; in the second
  // half stays inside the scanner even though release() is called the same way.
  scanner.release(keys, true);
  EXPECT_EQ(keys, B("\x1b"));
  // Emptied so that the checks below see only what the begun report lets out.
  keys.clear();
  scanner.scan(B("\x1b[25;"), keys, reports);
  scanner.release(keys, true);
  EXPECT_TRUE(keys.empty());
  // The held ESC [ 25 ; and these three bytes together make the report {25, 80}.
  scanner.scan(B("80R"), keys, reports);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(reports, (std::vector<PositionReport>{{25, 80}}));
}

}  // namespace
