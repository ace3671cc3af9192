// The connect probe as a state machine, and the scanner that takes its answers out of the
// caller's bytes.
#include "board/caller_line/terminal_probe.h"

#include <gtest/gtest.h>

#include "board/caller_line/terminal_setup.h"

namespace {

using board::Encoding;
using board::PositionReport;
using State = board::TerminalProbe::State;
using Bytes = std::vector<uint8_t>;

// A literal arrives here by way of its terminating zero, so a zero byte inside one would cut the
// bytes short; a std::string passes its whole length.
Bytes B(std::string_view text) {
  return {text.begin(), text.end()};
}

// Each case runs a new probe through its events and compares the outcome after the last one, so
// the states passed on the way are not checked. Where both questions are asked, the first report
// gives the size, and the column of the second tells the encoding: column 1 or 2 is UTF-8, column
// 4 is CP437.
TEST(TerminalProbe, Transitions) {
  constexpr int64_t kStart = 1000;
  // The deadline itself, not a moment past it: a tick at exactly this time must already end the
  // wait.
  constexpr int64_t kLate = kStart + board::TerminalProbe::kTimeoutMs;
  struct Event {
    std::optional<PositionReport> report;  // else a tick at `nowMs`
    // Read only when there is no report. A report is handed over without a time, so the
    // late-report case has to tick to the deadline first; that tick is what closes the probe.
    int64_t nowMs = 0;
  };
  struct Case {
    const char* name;
    std::vector<Event> events;
    State state;
    // Cp437 is also what the probe holds while it waits and after a timeout, so silence and a real
    // CP437 answer differ in the state, not here.
    Encoding encoding;
    // A report gives row then column, a window gives columns then rows: the report {30, 100}
    // becomes the window {100, 30}. A size that arrived before the timeout is kept.
    std::optional<board::WindowSize> window;
    // Reports asked for that have not come. A timeout does not clear the count: the size followed
    // by silence leaves 1, since the width answer may still turn up among the caller's bytes.
    int outstanding;
    // Last and with a default, so that a case which leaves it out asks both questions and starts
    // with two reports outstanding; asking for the size alone starts with one.
    board::TerminalProbe::Asks asks = board::TerminalProbe::Asks::SizeAndEncoding;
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
      {"the size alone: waiting",
       {{std::nullopt, kStart}},
       State::AwaitingSize,
       Encoding::Cp437,
       std::nullopt,
       1,
       board::TerminalProbe::Asks::Size},
      {"the size alone: answered by one report",
       {{PositionReport{30, 100}}},
       State::Answered,
       Encoding::Cp437,
       board::WindowSize{100, 30},
       0,
       board::TerminalProbe::Asks::Size},
      {"the size alone: silent until the deadline",
       {{std::nullopt, kLate}},
       State::TimedOut,
       Encoding::Cp437,
       std::nullopt,
       1,
       board::TerminalProbe::Asks::Size},
  };
  for (const auto& c : cases) {
    board::TerminalProbe probe(kStart, c.asks);
    for (const auto& event : c.events) {
      // A report that is present wins, even {0, 0}: that one reaches the probe, which has to
      // refuse it by itself.
      if (event.report)
        probe.report(*event.report);
      else
        probe.tick(event.nowMs);
    }
    EXPECT_EQ(probe.state(), c.state) << "case " << c.name;
    EXPECT_EQ(probe.encoding(), c.encoding) << "case " << c.name;
    EXPECT_EQ(probe.window(), c.window) << "case " << c.name;
    EXPECT_EQ(probe.reportsOutstanding(), c.outstanding) << "case " << c.name;
  }
}

// The wait shrinks with the time passed since the start and stops at zero: one millisecond past
// the timeout gives 0, not -1, so a caller can use the result as a read timeout.
TEST(TerminalProbe, WaitsNoLongerThanItsTimeout) {
  board::TerminalProbe probe(0);
  EXPECT_EQ(probe.waitMs(0), board::TerminalProbe::kTimeoutMs);
  EXPECT_EQ(probe.waitMs(500), board::TerminalProbe::kTimeoutMs - 500);
  EXPECT_EQ(probe.waitMs(board::TerminalProbe::kTimeoutMs + 1), 0);
  // Two reports settle both questions, after which nothing is left to wait for even at time 0,
  // with the whole timeout still to run.
  probe.report({25, 80});
  probe.report({25, 1});
  EXPECT_EQ(probe.waitMs(0), 0);
}

// The cursor has to be saved before anything moves it, and restored last. The erase comes just
// before the restore, because it clears from where the cursor stands to the end of the line.
TEST(TerminalProbe, TheQuestionLeavesTheCursorWhereItWas) {
  const std::string_view question = board::TerminalProbe::kQuestion;
  EXPECT_TRUE(question.starts_with("\x1b[s"));
  EXPECT_TRUE(question.ends_with("\x1b[K\x1b[u"));  // the glyphs erased, the cursor back
}

// A terminal that answers each question it gets at once, as the sizes and columns given.
class AnsweringTransport : public board::Transport {
 public:
  // The answers are fixed in advance and do not depend on what is written, so a case must supply
  // just the reports that its questions call for.
  AnsweringTransport(std::optional<board::WindowSize> window, std::string answers)
      : window_(window), answers_(std::move(answers)) {}
  // Gathers the bytes of separate writes into one string, so the comparison does not depend on how
  // the questions were divided among writes.
  void write(std::span<const uint8_t> bytes) override { sent.append(bytes.begin(), bytes.end()); }
  bool flush(int64_t) override { return true; }
  size_t queued() const override { return 0; }
  // The first read hands over all the answers in one piece; later reads add nothing and return at
  // once, whatever the timeout.
  void read(std::vector<uint8_t>& data, int64_t) override {
    data.insert(data.end(), answers_.begin(), answers_.end());
    answers_.clear();
  }
  bool connected() const override { return true; }
  void hangUp() override {}
  std::optional<board::WindowSize> window() const override { return window_; }
  uint64_t windowReports() const override { return 0; }
  std::optional<std::string> terminalType() const override { return std::nullopt; }
  std::string peer() const override { return "127.0.0.1:1"; }

  std::string sent;

 private:
  std::optional<board::WindowSize> window_;
  std::string answers_;
};

// A settled encoding is never asked for (no glyph printed): only the size, where the client
// did not report its window.
TEST(TerminalSetup, AsksOnlyWhatIsNotKnown) {
  using board::EncodingChoice;
  // Puts the cursor keys in their normal mode, where an arrow arrives as Esc [ A and not Esc O A.
  // It is expected first in each case, also where nothing is asked.
  const std::string cursorKeys = "\x1b[?1l";
  const std::string both(board::TerminalProbe::kQuestion);
  const std::string size(board::TerminalProbe::kSizeQuestion);
  // The same size that the scripted answer 30;100 gives, so the result is equal whether it was
  // reported or asked for. What tells the two apart is the bytes sent.
  const board::WindowSize naws{100, 30};
  struct Case {
    const char* name;
    EncodingChoice choice;
    std::optional<board::WindowSize> window;  // what the client reported
    std::string answers;
    std::string sent;
    Encoding encoding;
    board::WindowSize result;
  } cases[] = {
      {"auto, no window", EncodingChoice::Auto, std::nullopt, "\x1b[30;100R\x1b[30;1R",
       cursorKeys + both, Encoding::Utf8, naws},
      {"auto, a window", EncodingChoice::Auto, naws, "\x1b[30;100R\x1b[30;4R", cursorKeys + both,
       Encoding::Cp437, naws},
      {"cp437, no window", EncodingChoice::Cp437, std::nullopt, "\x1b[30;100R", cursorKeys + size,
       Encoding::Cp437, naws},
      {"utf8, no window", EncodingChoice::Utf8, std::nullopt, "\x1b[30;100R", cursorKeys + size,
       Encoding::Utf8, naws},
      {"cp437, a window", EncodingChoice::Cp437, naws, "", cursorKeys, Encoding::Cp437, naws},
      {"utf8, a window", EncodingChoice::Utf8, naws, "", cursorKeys, Encoding::Utf8, naws},
  };
  for (const auto& c : cases) {
    AnsweringTransport transport(c.window, c.answers);
    // With Auto, the second report decides: column 1 gives UTF-8, column 4 gives CP437. With a
    // settled choice the encoding must come back as chosen.
    const board::TerminalSetup setup = board::SetUpTerminal(transport, c.choice);
    EXPECT_EQ(transport.sent, c.sent) << "case " << c.name;
    EXPECT_EQ(setup.encoding, c.encoding) << "case " << c.name;
    EXPECT_EQ(setup.window, c.result) << "case " << c.name;
    EXPECT_EQ(setup.lateReports, 0) << "case " << c.name;
    // The answers hold reports and nothing else, so no byte may be left over as the caller's
    // typing.
    EXPECT_TRUE(setup.early.empty()) << "case " << c.name;
  }
}

// Bytes that turn out not to be a report must come out as keys, unchanged and in order. Esc [ 1 ;
// 5 C reads like a report up to its last letter, so the decision can fall as late as that byte.
TEST(ReportScanner, TakesReportsOutOfTheCallersBytes) {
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
    board::ReportScanner scanner;
    Bytes keys;
    std::vector<PositionReport> reports;
    // One scanner takes all the pieces of a case, because a report may be cut anywhere: "\x1b[2",
    // "5;8" and "0R" together make row 25, column 80.
    for (const auto& piece : c.pieces) scanner.scan(B(piece), keys, reports);
    scanner.release(keys, false);
    EXPECT_EQ(std::string(keys.begin(), keys.end()), c.keys) << "case " << c.name;
    EXPECT_EQ(reports, c.reports) << "case " << c.name;
  }
}

// A lone Esc may be the Esc key, which must not wait for bytes that may never come. Once digits
// have followed Esc [, a report is likely, and letting it go would put its bytes among the
// caller's keys.
TEST(ReportScanner, HandsOnABareEscAtOnceButHoldsAReportBegun) {
  board::ReportScanner scanner;
  Bytes keys;
  std::vector<PositionReport> reports;
  scanner.scan(B("\x1b"), keys, reports);
  scanner.release(keys, true);
  EXPECT_EQ(keys, B("\x1b"));
  // Emptied so that the checks below see just what the begun report lets through.
  keys.clear();
  scanner.scan(B("\x1b[25;"), keys, reports);
  scanner.release(keys, true);
  EXPECT_TRUE(keys.empty());
  scanner.scan(B("80R"), keys, reports);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(reports, (std::vector<PositionReport>{{25, 80}}));
}

}  // namespace

namespace {

// A listed type outweighs the encoding: screen-256color gives false although CP437 alone would
// give true, and xterm gives true although UTF-8 alone would give false. An unlisted type or none
// falls back on the encoding, true for CP437 and false for UTF-8. Case does not matter, and
// screen.xterm-bce differs from plain screen.
TEST(TerminalType, ErasesInColourWhereTheTypeSaysSo) {
  struct Case {
    std::optional<std::string_view> type;
    Encoding encoding;
    bool erases;
  };
  const Case cases[] = {
      {"xterm-256color", Encoding::Utf8, true}, {"XTERM", Encoding::Utf8, true},
      {"tmux-256color", Encoding::Utf8, true},  {"putty", Encoding::Utf8, true},
      {"linux", Encoding::Utf8, true},          {"ansi", Encoding::Cp437, true},
      {"syncterm", Encoding::Cp437, true},      {"screen.xterm-bce", Encoding::Utf8, true},
      {"screen", Encoding::Utf8, false},        {"screen-256color", Encoding::Cp437, false},
      {"dumb", Encoding::Cp437, false},         {"vt100", Encoding::Cp437, false},
      {"vt220", Encoding::Utf8, false},         {"unheard-of", Encoding::Utf8, false},
      {"unheard-of", Encoding::Cp437, true},    {std::nullopt, Encoding::Cp437, true},
      {std::nullopt, Encoding::Utf8, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(board::ErasesInColour(c.type, c.encoding), c.erases)
        << c.type.value_or("(none)") << (c.encoding == Encoding::Cp437 ? " cp437" : " utf-8");
}

}  // namespace
