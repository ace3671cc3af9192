#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/caller_line/idle_notice.h"
#include "board/caller_line/line_stream.h"
#include "board/host/host_slots.h"
#include "board/host_console/cell_painter.h"
#include "host_console/terminal.h"
#include "module/host/host.h"
#include "module/screen/blocks.h"
#include "support/screen_text.h"

namespace {

// A connection that takes no bytes while it is held, and has keys ready for every read; a read
// that finds none moves `clockUs` (where given) by its timeout.
class HeldTransport : public board::Transport {
 public:
  void write(std::span<const uint8_t> bytes) override {
    queued_.insert(queued_.end(), bytes.begin(), bytes.end());
  }
  bool flush(int64_t) override {
    if (!held) {
      received.append(queued_.begin(), queued_.end());
      queued_.clear();
    }
    return queued_.empty();
  }
  size_t queued() const override { return queued_.size(); }
  void read(std::vector<uint8_t>& data, int64_t timeoutMs) override {
    data.insert(data.end(), typed.begin(), typed.end());
    if (typed.empty() && clockUs && timeoutMs > 0) *clockUs += timeoutMs * 1000;
  }
  bool connected() const override { return true; }
  void hangUp() override {}
  std::optional<board::WindowSize> window() const override { return std::nullopt; }
  uint64_t windowReports() const override { return 0; }
  std::optional<std::string> terminalType() const override { return std::nullopt; }
  std::string peer() const override { return "127.0.0.1:1"; }
  std::optional<board::PeerWindow> peerWindow() const override { return receiveWindow; }

  bool held = false;
  std::optional<board::PeerWindow> receiveWindow;  // the caller's side, as the socket shows it
  int64_t* clockUs = nullptr;
  std::string typed = ".";  // what the caller has typed by each read
  std::string received;     // what the caller's terminal got

 private:
  std::vector<uint8_t> queued_;
};

// A node with twelve options down the screen, a highlight moving between them as the lightbar
// loop moves it, and a wait for the caller after each move.
class CatchUp : public ::testing::Test {
 protected:
  void start(uint32_t paceBps, board::WindowSize window = {}) {
    caller = std::make_unique<board::LineStream>(
        transport, board::LineOptions{80, 25, paceBps, board::LineStream::kLineLullMs, window},
        lineClock);
    node = std::make_unique<board::Board>(board::BoardSettings{}, clock, *caller, *caller);
    board::FillHostTable(*node, lightbar::HostTable());
    node->console().clearScreen();
    for (int i = 0; i < 12; ++i) {
      lightbar::HostGotoXY(5, 2 + i);
      lightbar::HostSetColor(static_cast<uint8_t>(0x07 + (i % 3)));
      const std::string text = " [" + std::string(1, static_cast<char>('A' + i)) + "] Option " +
                               std::to_string(i + 1) + "      ";
      lightbar::HostPrint(text.c_str());
    }
    lightbar::HostGotoXY(1, 25);
    lightbar::HostPrint("Your choice: ");
    highlight(0);
    wait();
  }
  void highlight(int option) {
    lightbar::SaveBlock(Screen(), saved, 5, 2 + option, 24, 2 + option);
    lightbar::HighlightBlock(Screen(), 5, 2 + option, 24, 2 + option, 0x10);
    current = option;
  }
  void move(int option) {
    lightbar::RestoreBlock(Screen(), saved, 5, 2 + current, 24, 2 + current);
    highlight(option);
  }
  // The dearest of the moves to options 2 to 11 on a line that keeps up (the first lights
  // option 1 from an unlit screen and is left out).
  size_t DearestMove() {
    size_t dearest = 0;
    for (int i = 1; i <= 11; ++i) {
      const size_t before = transport.received.size();
      move(i);
      wait();
      if (i > 1) dearest = std::max(dearest, transport.received.size() - before);
    }
    return dearest;
  }
  // As the host waits for a key: the console's pending move first.
  void wait() {
    node->console().flush();
    ASSERT_TRUE(caller->awaitInput(*node));
  }
  static lightbar::LocalScreen Screen() {
    return {{0x40, 0x4A}, {0x40, 0x62}, {0x40, 0x50}, {0xB800, 0}, {0x40, 0x84}};
  }
  // The caller's terminal, fed what the line delivered, shows the local screen; in a window
  // smaller than it, the local screen's top left, the cursor at the window's nearest edge.
  void expectCallerShowsTheLocalScreen(board::WindowSize window = {80, 25}) {
    console_test::Terminal terminal(window.cols, window.rows);
    terminal.feed(transport.received);
    pc::TextScreen& local = node->machine().screen;
    const auto part = [&](const std::string& row, size_t perCell) {
      return row.substr(0, static_cast<size_t>(window.cols) * perCell);
    };
    for (int row = 1; row <= window.rows; ++row) {
      EXPECT_EQ(RowText(terminal.screen, row), part(RowText(local, row), 1)) << "row " << row;
      EXPECT_EQ(RowLooks(terminal.screen, row), part(RowLooks(local, row), 2)) << "row " << row;
    }
    EXPECT_EQ(terminal.screen.cursor().col, std::min(local.cursor().col, window.cols));
    EXPECT_EQ(terminal.screen.cursor().row, std::min(local.cursor().row, window.rows));
    if (window == board::WindowSize{80, 25}) {
      EXPECT_TRUE(caller->mirror().matches(node->console().interpreter()));
    }
  }

  HeldTransport transport;
  board::VirtualClock clock{1'700'000'000'000};
  std::function<int64_t()> lineClock;  // the line's; empty: the real one
  int64_t nowUs = 0;                   // a fake clock for lineClock
  std::unique_ptr<board::LineStream> caller;
  std::unique_ptr<board::Board> node;
  lightbar::SavedBlock saved;
  int current = 0;
};

TEST_F(CatchUp, ALineThatKeepsUpGetsEveryStep) {
  start(0);
  std::vector<size_t> moveBytes;
  for (int i = 1; i <= 10; ++i) {
    const size_t before = transport.received.size();
    move(i);
    wait();
    moveBytes.push_back(transport.received.size() - before);
    EXPECT_GT(moveBytes.back(), 0u) << "move " << i;
  }
  EXPECT_FALSE(caller->behind());
  expectCallerShowsTheLocalScreen();
}

// Ten moves while the connection takes nothing: the first move's bytes wait, the nine after it
// are left out, and once the line takes bytes again one difference brings the caller's screen to
// the local one. All of it costs at most two moves' worth on a line that keeps up.
TEST_F(CatchUp, ABlockedLineGetsTheDifferenceInsteadOfEveryStep) {
  start(0);
  const size_t repaint = DearestMove();
  move(1);
  wait();

  transport.held = true;
  const size_t before = transport.received.size();
  for (int i = 2; i <= 11; ++i) {
    move(i);
    wait();
  }
  EXPECT_TRUE(caller->behind());
  EXPECT_EQ(transport.received.size(), before);
  transport.held = false;
  wait();
  EXPECT_FALSE(caller->behind());
  EXPECT_LE(transport.received.size() - before, 2 * repaint) << "one move costs " << repaint;
  expectCallerShowsTheLocalScreen();

  // Caught up, the line carries every step again.
  const size_t afterCatchUp = transport.received.size();
  move(3);
  wait();
  EXPECT_GT(transport.received.size(), afterCatchUp);
  expectCallerShowsTheLocalScreen();
}

// Ten keys typed at once on a line that keeps up: each step the host paints while a key of
// theirs still waits is left out, as it would be painted over, and the caller gets one
// difference, once the keys are used up or when the call ends with keys still unread.
TEST_F(CatchUp, KeysTypedAheadCostOneDifference) {
  struct Case {
    const char* name;
    int taken;          // keys the host takes and moves the highlight for
    bool callEnds;      // then the call ends, instead of the host waiting again
    bool stepsAtFirst;  // the first move's step goes out before any key waits
  };
  const Case cases[] = {
      {"the keys used up", 10, false, false},
      {"the call ends with keys unread", 6, true, false},
      {"a key typed alone, then ten", 10, false, true},
  };
  for (const Case& c : cases) {
    node.reset();
    caller.reset();
    transport.received.clear();
    start(0);
    const size_t repaint = DearestMove();
    move(0);
    wait();
    node->dropLineInput();
    const size_t before = transport.received.size();
    int first = 1;
    if (c.stepsAtFirst) {
      node->waitKey();
      move(first++);
      wait();
      EXPECT_GT(transport.received.size(), before) << "case " << c.name;
      node->dropLineInput();
    }
    const size_t afterFirst = transport.received.size();
    transport.typed = std::string(10, '.');
    for (int i = first; i < first + c.taken; ++i) {
      node->waitKey();
      transport.typed = ".";
      move(i);
    }
    node->console().flush();
    EXPECT_EQ(transport.received.size(), afterFirst) << "case " << c.name;
    if (c.callEnds)
      caller->finish(*node);
    else
      wait();
    EXPECT_FALSE(caller->behind()) << "case " << c.name;
    EXPECT_GT(transport.received.size(), afterFirst) << "case " << c.name;
    EXPECT_LE(transport.received.size() - afterFirst, repaint)
        << "case " << c.name << ": one move costs " << repaint;
    SCOPED_TRACE(c.name);
    expectCallerShowsTheLocalScreen();
  }
}

// A window of fewer rows or columns than the screen: each step reaches it as a catch-up of what
// fits, so that nothing scrolls it or wraps a row, and it shows the screen's top left exactly.
TEST_F(CatchUp, AShortWindowShowsTheTopLeftOfTheScreenAfterEachMove) {
  const board::WindowSize windows[] = {{80, 10}, {20, 25}, {15, 6}, {1, 1}};
  for (const board::WindowSize window : windows) {
    SCOPED_TRACE(std::to_string(window.cols) + "x" + std::to_string(window.rows));
    node.reset();  // the board before the line it writes to
    caller.reset();
    transport.received.clear();
    current = 0;
    start(0, window);
    expectCallerShowsTheLocalScreen(window);
    for (const int option : {1, 2, 9, 11, 3}) {
      move(option);
      wait();
      EXPECT_FALSE(caller->behind()) << "option " << option;
      expectCallerShowsTheLocalScreen(window);
    }
    // Text that runs past the window's last column and row.
    lightbar::HostGotoXY(1, 24);
    lightbar::HostPrint(std::string(160, 'w').c_str());
    wait();
    expectCallerShowsTheLocalScreen(window);
  }
}

// An idle warning laid over the bottom row while the line is behind: the catch-up takes it off
// with the rest, as the mirror saw it laid.
TEST_F(CatchUp, ANoticeLaidOverABehindLineIsTakenOffByTheCatchUp) {
  start(0);
  transport.held = true;
  for (int i = 1; i <= 3; ++i) {
    move(i);
    wait();
  }
  EXPECT_TRUE(caller->behind());
  caller->overlay(board::IdleWarningOnRow(25, 80, 60, node->machine().screen.cursor()));
  transport.held = false;
  wait();
  EXPECT_FALSE(caller->behind());
  expectCallerShowsTheLocalScreen();
}

// Output while a warning that left the cursor a row up is shown, and after the row that takes it
// off, on a line that keeps up: the stream no longer counts on the cursor and colour it had.
TEST_F(CatchUp, TheStreamAfterANoticeAssumesNothingOfTheTerminal) {
  start(0);
  lightbar::HostGotoXY(30, 20);
  lightbar::HostPrint("ab");
  wait();
  caller->overlay(board::IdleWarningOnRow(25, 80, 60, {32, 19}));
  transport.flush(0);  // as the watch flushes a warning
  lightbar::HostGotoXY(34, 20);
  lightbar::HostSetColor(0x0E);
  lightbar::HostPrint("x");
  move(2);
  wait();
  caller->overlay(board::RowBytes(node->machine().screen, 25, 79));
  transport.flush(0);
  move(3);
  wait();
  EXPECT_FALSE(caller->behind());
  expectCallerShowsTheLocalScreen();
}

// Keys typed one at a time to a caller whose side holds what it was sent unread (its receive
// window short of the widest it offered), while the kernel holds nothing: the steps are left out
// while the caller types, and one difference follows once they stop or the window opens again.
// A window short by a little, or by a step of a wide one (a fast reader's window offered again
// late), changes nothing.
TEST_F(CatchUp, ACallerWhoseSideIsFullGetsTheDifference) {
  struct Case {
    const char* name;
    std::optional<board::PeerWindow> window;
    bool leftOut;     // the steps while the caller types are left out
    bool opensAgain;  // the window is offered whole again while the caller still types
  };
  const Case cases[] = {
      {"a small window short by a step", board::PeerWindow{1152 - 145, 1152}, true, false},
      {"then offered again", board::PeerWindow{1152 - 145, 1152}, true, true},
      {"short by a little", board::PeerWindow{1152 - 64, 1152}, false, false},
      {"a wide window short by a step", board::PeerWindow{65536 - 1500, 65536}, false, false},
      {"no window known", std::nullopt, false, false},
  };
  lineClock = [this] { return nowUs; };
  transport.clockUs = &nowUs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    node.reset();
    caller.reset();
    transport.received.clear();
    transport.receiveWindow.reset();
    transport.typed = ".";
    start(0);
    const size_t repaint = DearestMove();
    move(1);
    wait();

    transport.receiveWindow = c.window;
    const size_t before = transport.received.size();
    for (int i = 2; i <= 6; ++i) {
      nowUs += 100'000;  // a key every 0.1 s
      move(i);
      wait();
      EXPECT_EQ(transport.received.size() > before, !c.leftOut) << "move " << i;
    }
    EXPECT_EQ(caller->behind(), c.leftOut);
    if (c.opensAgain) {
      transport.receiveWindow->offered = transport.receiveWindow->widest;
      wait();
    } else {
      // The caller stops typing: the difference goes 0.2 s after their last key, not before.
      transport.typed.clear();
      node->dropLineInput();
      const int64_t lastKeyUs = nowUs;
      for (int tries = 0; caller->behind() && tries < 100; ++tries) {
        ASSERT_TRUE(caller->wait(*node, 1000));
        if (caller->behind()) {
          EXPECT_EQ(transport.received.size(), before);
        }
      }
      if (c.leftOut) {
        EXPECT_GE(nowUs - lastKeyUs, 200'000);
      }
      EXPECT_LE(nowUs - lastKeyUs, 210'000);
    }
    EXPECT_FALSE(caller->behind());
    if (c.leftOut) {
      EXPECT_LE(transport.received.size() - before, repaint) << "one move costs " << repaint;
    }
    expectCallerShowsTheLocalScreen();
  }
}

// A caller who types on and reads nothing: the window holds the steps back for 1 s, then they go
// out again (the kernel's queue shows the stall), and once the window has opened it holds again.
TEST_F(CatchUp, AFullSideHoldsStepsBackForASecondAtMost) {
  lineClock = [this] { return nowUs; };
  start(0);
  const auto sentFor = [&](int option) {
    nowUs += 100'000;
    const size_t before = transport.received.size();
    move(option);
    wait();
    return transport.received.size() - before;
  };
  transport.receiveWindow = board::PeerWindow{1152 - 300, 1152};
  int option = 1;
  for (; nowUs < 1'000'000; option = option % 11 + 1)
    EXPECT_EQ(sentFor(option), 0u) << "at " << nowUs << " µs";
  EXPECT_GT(sentFor(option), 0u) << "the catch-up";  // the hold spent, the catch-up goes
  for (int i = 0; i < 3; ++i) EXPECT_GT(sentFor(option = option % 11 + 1), 0u) << "step " << i;
  transport.receiveWindow->offered = 1152;
  EXPECT_GT(sentFor(option = option % 11 + 1), 0u) << "the window open";
  transport.receiveWindow->offered = 1152 - 300;
  EXPECT_EQ(sentFor(option = option % 11 + 1), 0u) << "short again";
}

// A paced line at 9600 bps: the moves come faster than it carries them.
TEST_F(CatchUp, APacedLineEndsOnTheLocalScreen) {
  start(9600);
  // Each move alone on the line, everything before it gone.
  const auto drain = [&] {
    caller->flush();
    while (caller->behind()) {
      wait();
      caller->flush();
    }
  };
  size_t repaint = 0;
  for (int i = 1; i <= 11; ++i) {
    drain();
    const size_t before = transport.received.size();
    move(i);
    wait();
    drain();
    if (i > 1) repaint = std::max(repaint, transport.received.size() - before);
  }
  move(1);
  wait();
  drain();
  const size_t before = transport.received.size();
  for (int i = 2; i <= 11; ++i) {
    move(i);
    wait();
  }
  EXPECT_TRUE(caller->behind());
  drain();
  EXPECT_LE(transport.received.size() - before, 2 * repaint) << "one move costs " << repaint;
  expectCallerShowsTheLocalScreen();
}

}  // namespace

// Regression: a mode that only its switch sets (iCE colours) was lost with a step left out,
// since the catch-up redraws cells and colours, not modes.
TEST(CatchUpModes, TheIceSwitchGoesOutInAStepLeftOut) {
  HeldTransport transport;
  board::VirtualClock clock{1'700'000'000'000};
  board::LineStream caller(transport, board::LineOptions{80, 25, 0});
  board::Board node(board::BoardSettings{}, clock, caller, caller);
  node.console().clearScreen();
  node.console().print("first");
  transport.held = true;  // the first step has not left when the second begins
  node.console().flush();
  ASSERT_TRUE(caller.awaitInput(node));
  node.console().setIceColours(true);
  node.console().print("\x1b[5;41msecond");
  node.console().flush();
  EXPECT_TRUE(caller.behind());
  transport.held = false;
  ASSERT_TRUE(caller.awaitInput(node));
  const std::string& got = transport.received;
  const size_t at = got.find("\x1b[?33h");
  ASSERT_NE(at, std::string::npos) << got;
  EXPECT_LT(at, got.find("second")) << got;
}
