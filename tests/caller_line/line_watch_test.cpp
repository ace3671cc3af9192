// The watch over a node's line: the idle warning and end, the stall, the shutdown, the counts.
#include <gtest/gtest.h>

#include <csignal>
#include <deque>

#include "board/caller_line/idle_notice.h"
#include "board/caller_line/line_watch.h"

namespace {

using Action = board::IdleTimer::Action;

TEST(IdleTimer, WarnsOnceThenEnds) {
  struct Step {
    const char* name;
    int64_t atMs;
    bool input;  // a byte from the caller at this time, else a check
    Action expected;
    int64_t waitMs;  // what waitMs() says after the step
  } steps[] = {
      {"quiet at first", 0, false, Action::None, 600},
      {"before the warning", 599, false, Action::None, 1},
      {"the warning", 600, false, Action::Warn, 400},
      {"only once", 700, false, Action::None, 300},
      {"a key clears it", 800, true, Action::None, 600},
      {"the time starts again", 1399, false, Action::None, 1},
      {"warned again", 1400, false, Action::Warn, 400},
      {"the end", 1800, false, Action::Expire, 0},
      {"and it stays ended", 5000, false, Action::Expire, 0},
  };
  board::IdleTimer timer(1000, 400, 0);
  for (const auto& s : steps) {
    if (s.input)
      timer.input(s.atMs);
    else
      EXPECT_EQ(timer.check(s.atMs), s.expected) << "step " << s.name;
    EXPECT_EQ(timer.waitMs(s.atMs), s.waitMs) << "step " << s.name;
  }
  board::IdleTimer never(0, 0, 0);
  EXPECT_EQ(never.check(int64_t{1} << 40), Action::None);
  EXPECT_EQ(never.waitMs(0), -1);
  board::IdleTimer noWarning(1000, 0, 0);
  EXPECT_EQ(noWarning.check(999), Action::None);
  EXPECT_EQ(noWarning.check(1000), Action::Expire);
}

// A line whose time is the test's: each wait moves the clock by the time waited, and the
// caller's bytes and the output taken come from a script.
class FakeLine : public board::Transport {
 public:
  explicit FakeLine(int64_t& now) : now_(now) {}
  void write(std::span<const uint8_t> bytes) override {
    queued_ += bytes.size();
    written.append(bytes.begin(), bytes.end());
  }
  bool flush(int64_t timeoutMs) override {
    if (takes) {
      queued_ = 0;
    } else {
      if (trickles && queued_ > 0) --queued_;
      now_ += timeoutMs < 0 ? 1000000 : timeoutMs;
    }
    return queued_ == 0;
  }
  size_t queued() const override { return queued_; }
  size_t unsentBytes() const override { return unsent; }
  void read(std::vector<uint8_t>& data, int64_t timeoutMs) override {
    if (!input.empty() && input.front().first <= now_ + (timeoutMs < 0 ? 1 << 30 : timeoutMs)) {
      now_ = std::max(now_, input.front().first);
      data.insert(data.end(), input.front().second.begin(), input.front().second.end());
      input.pop_front();
      return;
    }
    now_ += timeoutMs < 0 ? 1000000 : timeoutMs;
  }
  bool connected() const override { return !hangUpDone; }
  void hangUp() override { hangUpDone = true; }
  std::optional<board::WindowSize> window() const override { return std::nullopt; }
  uint64_t windowReports() const override { return 0; }
  std::optional<std::string> terminalType() const override { return std::nullopt; }
  std::string peer() const override { return "test:1"; }

  std::deque<std::pair<int64_t, std::string>> input;  // (when, bytes)
  bool takes = true;
  bool trickles = false;  // when it does not take: one byte a flush, as a closed window's probe
  bool hangUpDone = false;
  std::string written;
  size_t unsent = 0;  // what the kernel holds

 private:
  int64_t& now_;
  size_t queued_ = 0;
};

TEST(WatchedTransport, AnIdleCallerIsWarnedAndDropped) {
  int64_t now = 0;
  FakeLine fake(now);
  board::WatchedTransport line(fake, {.idleMs = 10000, .idleWarningMs = 2000, .stallMs = 5000},
                               [&] { return now; });
  std::vector<int64_t> warnings;
  int cleared = 0;
  line.setNotices({.warn = [&](int64_t left) { warnings.push_back(left); },
                   .cleared = [&] { ++cleared; },
                   .ended = nullptr});
  fake.input = {{3000, "a"}, {11500, "b"}};
  std::vector<uint8_t> data;
  line.read(data, -1);  // the key at 3 s, before any warning
  EXPECT_EQ(now, 3000);
  EXPECT_TRUE(warnings.empty());
  line.read(data, -1);  // the warning at 11 s, then the key at 11.5 s clears it
  EXPECT_EQ(warnings, std::vector<int64_t>{2});
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(std::string(data.begin(), data.end()), "ab");
  line.read(data, 100);  // a short wait ends early and quietly
  EXPECT_EQ(now, 11600);
  EXPECT_TRUE(line.connected());
  line.read(data, -1);  // warned at 19.5 s, dropped at 21.5 s
  EXPECT_EQ(warnings.size(), 2u);
  EXPECT_EQ(now, 21500);
  EXPECT_FALSE(line.connected());
  EXPECT_TRUE(fake.hangUpDone);
  EXPECT_EQ(line.end(), board::LineEnd::Idle);
  EXPECT_EQ(line.bytesIn(), 2u);
}

// The node may still write when the watch is about to end the line (its terminal modes put
// back), and only then is the line closed.
TEST(WatchedTransport, TheNodeWritesBeforeTheWatchEndsTheLine) {
  int64_t now = 0;
  FakeLine fake(now);
  board::WatchedTransport line(fake, {.idleMs = 1000, .idleWarningMs = 0, .stallMs = 0},
                               [&] { return now; });
  bool hungUpFirst = false;
  int ended = 0;
  board::WatchedTransport::Notices notices;
  notices.ending = [&] {
    hungUpFirst = fake.hangUpDone;
    WriteText(line, "bye");
  };
  notices.ended = [&] { ++ended; };
  line.setNotices(notices);
  std::vector<uint8_t> data;
  line.read(data, -1);
  EXPECT_EQ(line.end(), board::LineEnd::Idle);
  EXPECT_FALSE(hungUpFirst);
  EXPECT_EQ(fake.written, "bye");
  EXPECT_TRUE(fake.hangUpDone);
  EXPECT_EQ(ended, 1);
}

TEST(WatchedTransport, OutputNotTakenIsAStallAndTheCountsAreKept) {
  int64_t now = 0;
  FakeLine fake(now);
  board::WatchedTransport line(fake, {.idleMs = 0, .idleWarningMs = 0, .stallMs = 5000},
                               [&] { return now; });
  int ended = 0;
  line.setNotices({.warn = nullptr, .cleared = nullptr, .ended = [&] { ++ended; }});
  const std::string text = "hello";
  line.write({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  EXPECT_TRUE(line.flush(-1));
  EXPECT_EQ(line.bytesOut(), 5u);
  fake.takes = false;
  line.write({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  EXPECT_FALSE(line.flush(1000));  // a bounded flush returns in its time
  EXPECT_TRUE(line.connected());
  EXPECT_FALSE(line.flush(-1));  // an unbounded one ends at the stall
  EXPECT_EQ(now, 5000);
  EXPECT_EQ(line.end(), board::LineEnd::Stall);
  EXPECT_STREQ(board::LineEndName(line.end()), "stall");
  EXPECT_FALSE(line.flush(-1));
  EXPECT_EQ(ended, 1);  // told once, so that the node drops what the caller typed ahead
}

// Regression: a byte taken now and then (the kernel's probes of a closed window) counted as
// progress, so a caller that read nothing was never a stall.
TEST(WatchedTransport, AByteNowAndThenIsStillAStall) {
  int64_t now = 0;
  FakeLine fake(now);
  fake.takes = false;
  fake.trickles = true;
  board::WatchedTransport line(fake, {.idleMs = 0, .idleWarningMs = 0, .stallMs = 5000},
                               [&] { return now; });
  const std::string text(4000, 'x');
  line.write({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  for (int i = 0; i < 20 && line.connected(); ++i) line.flush(500);
  EXPECT_EQ(line.end(), board::LineEnd::Stall);
  EXPECT_LE(now, 5500);
}

// A line that is behind sends nothing more, so the bytes its kernel holds are what shows a caller
// who reads nothing; one who takes them, however slowly, is no stall.
TEST(WatchedTransport, BytesTheKernelHoldsUntakenAreAStall) {
  struct Case {
    const char* name;
    size_t drainPerSecond;  // of what the kernel holds
    bool stall;
  } cases[] = {
      {"nothing taken", 0, true},
      {"a kilobyte every second", 1024, false},
      {"a few bytes a second", 10, true},
  };
  for (const Case& c : cases) {
    int64_t now = 0;
    FakeLine fake(now);
    board::WatchedTransport line(fake, {.idleMs = 0, .idleWarningMs = 0, .stallMs = 5000},
                                 [&] { return now; });
    fake.unsent = 40000;
    std::vector<uint8_t> data;
    for (int second = 0; second < 20 && line.connected(); ++second) {
      line.read(data, 1000);
      fake.unsent -= std::min(fake.unsent, c.drainPerSecond);
    }
    const bool stalled = line.end() == board::LineEnd::Stall;
    EXPECT_EQ(stalled, c.stall) << "case " << c.name;
    if (stalled) {
      EXPECT_LE(now, 6000) << "case " << c.name;
    }
  }
  // Without a stall time, never.
  int64_t now = 0;
  FakeLine fake(now);
  board::WatchedTransport line(fake, {.idleMs = 0, .idleWarningMs = 0, .stallMs = 0},
                               [&] { return now; });
  fake.unsent = 40000;
  std::vector<uint8_t> data;
  for (int i = 0; i < 10; ++i) line.read(data, 1000);
  EXPECT_TRUE(line.connected());
}

TEST(WatchedTransport, ShutdownQuitAndHangUp) {
  int64_t now = 0;
  {
    FakeLine fake(now);
    volatile std::sig_atomic_t stop = 1;
    board::WatchedTransport line(
        fake, {}, [&] { return now; }, &stop);
    std::vector<uint8_t> data;
    line.read(data, -1);
    EXPECT_EQ(line.end(), board::LineEnd::Shutdown);
  }
  {
    FakeLine fake(now);
    board::WatchedTransport line(fake, {}, [&] { return now; });
    line.quit();
    EXPECT_EQ(line.end(), board::LineEnd::Quit);
  }
  {
    FakeLine fake(now);
    board::WatchedTransport line(fake, {}, [&] { return now; });
    EXPECT_EQ(line.end(), board::LineEnd::None);
    fake.hangUpDone = true;  // the caller went
    EXPECT_EQ(line.end(), board::LineEnd::HangUp);
  }
}

TEST(IdleNotice, TheWarningKeepsOffTheLastColumnAndPutsTheCursorBack) {
  const std::string row = board::IdleWarningOnRow(25, 80, 60, {10, 3});
  EXPECT_TRUE(row.starts_with("\x1b[25H")) << row;
  EXPECT_TRUE(row.ends_with("\x1b[3;10H")) << row;
  // The terminal's saved cursor is the module's: never saved over nor restored.
  for (const char* saveOrRestore : {"\x1b[s", "\x1b[u",
                                    "\x1b"
                                    "7",
                                    "\x1b"
                                    "8"})
    EXPECT_EQ(row.find(saveOrRestore), std::string::npos) << row;
  EXPECT_NE(row.find(" You have been idle: the call ends in 60 seconds unless you press a key. "),
            std::string::npos)
      << row;
  // On a narrow screen the text is cut before the last column.
  const std::string narrow = board::IdleWarningOnRow(25, 40, 60, {1, 1});
  const size_t text = narrow.find(" You");
  EXPECT_EQ(narrow.find("\x1b", text) - text, 39u) << narrow;
  EXPECT_NE(board::IdleWarningLine(5).find("ends in 5 seconds"), std::string::npos);
}

}  // namespace

// The end of a call is decided by what happened first: the caller's choice to leave (a key the
// node read) or the line's end. The key and the close often arrive together, so that the node
// finds the line closed by the time it hangs up; that is still the caller's quit.
TEST(WatchedTransport, TheCallsEndIsWhatHappenedFirst) {
  enum Step { Leave, Close, Idle, EndCall };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    board::LineEnd end;
  } cases[] = {
      {"a choice, then the node hangs up", {Leave, EndCall}, board::LineEnd::Quit},
      {"a choice, the caller closes before the node hangs up",
       {Leave, Close, EndCall},
       board::LineEnd::Quit},
      {"the caller closes, the session ends without a choice",
       {Close, EndCall},
       board::LineEnd::HangUp},
      {"the session ends without a choice on a line that still looks open",
       {EndCall},
       board::LineEnd::HangUp},
      {"the caller closes, then a key read before it is taken",
       {Close, Leave},
       board::LineEnd::Quit},
      {"idle first, then a choice", {Idle, Leave, EndCall}, board::LineEnd::Idle},
  };
  for (const Case& c : cases) {
    int64_t now = 0;
    FakeLine fake(now);
    board::WatchedTransport line(fake, {.idleMs = 1000, .idleWarningMs = 0, .stallMs = 0},
                                 [&] { return now; });
    for (const Step step : c.steps) {
      std::vector<uint8_t> data;
      switch (step) {
        case Leave:
          line.callerLeaves();
          break;
        case Close:
          fake.hangUpDone = true;
          break;
        case Idle:
          line.read(data, -1);
          break;
        case EndCall:
          line.endCall();
          break;
      }
    }
    EXPECT_EQ(line.end(), c.end) << c.name;
    EXPECT_FALSE(line.connected()) << c.name;
  }
}
