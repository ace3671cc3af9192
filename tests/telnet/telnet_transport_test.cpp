#include "board/telnet/telnet_transport.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "board/board.h"
#include "board/line/line_stream.h"
#include "module/input/key_wait.h"
#include "support/run_program.h"

namespace {

using namespace std::string_view_literals;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

// A node's board over a telnet transport on one end of a socket pair; the test is the client on the
// other end.
class TelnetCallerTest : public ::testing::Test {
 protected:
  TelnetCallerTest() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) throw std::runtime_error("socketpair");
    client_ = ends[1];
    transport_ = std::make_unique<board::TelnetTransport>(ends[0], "test");
    caller_ = std::make_unique<board::LineStream>(*transport_);
    board::BoardSettings settings;
    settings.menuDirectory = menus_.path() + "/";
    settings.menuName = "MAIN";
    settings.caller.speed = 38400;
    board_ = std::make_unique<board::Board>(settings, clock_, *caller_, *caller_);
  }
  ~TelnetCallerTest() override {
    if (client_ >= 0) close(client_);
  }

  void clientSends(std::string_view bytes) {
    ASSERT_EQ(write(client_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Bytes after `delayMs`, from another thread.
  std::thread clientSendsLater(int delayMs, std::string bytes) {
    return std::thread([this, delayMs, bytes] {
      std::this_thread::sleep_for(milliseconds(delayMs));
      ssize_t n = write(client_, bytes.data(), bytes.size());
      (void)n;
    });
  }
  std::string clientReceives() {
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = recv(client_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
      text.append(buffer, static_cast<size_t>(n));
    return text;
  }
  // The module's escape decoding after ESC: up to 1500 polls of the line for the next byte.
  uint8_t pollAfterEscape() {
    for (int i = 0; i < lightbar::kPollEscapeCount; ++i)
      if (const uint8_t byte = board_->pollKey()) return byte;
    return 0;
  }

  test::TempDir menus_;
  board::RealClock clock_;
  int client_ = -1;
  std::unique_ptr<board::TelnetTransport> transport_;
  std::unique_ptr<board::LineStream> caller_;
  std::unique_ptr<board::Board> board_;
};

TEST_F(TelnetCallerTest, AnEscapeSequenceSplitOverTwoSegmentsIsOneKey) {
  for (const int gapMs : {0, 10, 30}) {
    clientSends("\x1b");
    std::thread rest = clientSendsLater(gapMs, "[B");
    EXPECT_EQ(board_->waitKey(), 0x1B) << "gap " << gapMs;
    EXPECT_EQ(pollAfterEscape(), '[') << "gap " << gapMs;
    EXPECT_EQ(board_->waitKey(), 'B') << "gap " << gapMs;
    rest.join();
  }
}

// The polls after a lone Esc wait one lull of the line in all, not one each (1500 lulls would
// be 90 s); the bound is generous, so that a loaded machine does not fail it.
TEST_F(TelnetCallerTest, ALoneEscCostsTheCallerOneLullOfTheLine) {
  constexpr int64_t kGenerousMs = 20 * board::LineStream::kLineLullMs;
  for (int round = 0; round < 3; ++round) {
    const auto start = Clock::now();
    clientSends("\x1b");
    EXPECT_EQ(board_->waitKey(), 0x1B);
    EXPECT_EQ(pollAfterEscape(), 0) << "round " << round;
    EXPECT_LT(MsSince(start), kGenerousMs) << "round " << round;
  }
  // The next key comes at once.
  clientSends("x");
  EXPECT_EQ(board_->waitKey(), 'x');
}

TEST_F(TelnetCallerTest, IdleWaitsOneTimerTickAndEndsWithAKeyThatComes) {
  auto start = Clock::now();
  EXPECT_TRUE(caller_->idle(*board_));
  EXPECT_GE(MsSince(start), board::kTimerTickMs - 5);
  EXPECT_LT(MsSince(start), 500);
  EXPECT_FALSE(board_->inputWaiting());

  // A key that comes during the wait ends it with the key read. (How soon it ends is a latency,
  // measured in bench/: a wall-clock bound here would fail on a loaded machine.)
  std::thread key = clientSendsLater(10, "k");
  EXPECT_TRUE(caller_->idle(*board_));
  key.join();
  EXPECT_TRUE(board_->inputWaiting());
  EXPECT_EQ(board_->pollKey(), 'k');
}

TEST_F(TelnetCallerTest, AClosedConnectionIsAHangUp) {
  clientSends("a");
  close(client_);
  client_ = -1;
  // What came before the hang-up is still read.
  EXPECT_EQ(board_->waitKey(), 'a');
  EXPECT_THROW(board_->waitKey(), board::HangUp);
  EXPECT_FALSE(caller_->idle(*board_));
  EXPECT_EQ(board_->pollKey(), 0);
  EXPECT_FALSE(caller_->connected());
  // Output to a caller who is gone goes nowhere and does not fail.
  board_->console().print("still here\n");
  EXPECT_THROW(board_->waitKey(), board::HangUp);
}

TEST_F(TelnetCallerTest, OutputGoesThroughTheTelnetLayerWhenTheHostWaits) {
  board_->console().putChar(0xFF);
  board_->console().putChar('A');
  EXPECT_EQ(clientReceives(), "");  // held back until the host waits for the caller
  clientSends("\r\n");
  EXPECT_EQ(board_->waitKey(), '\r');
  const std::string received = clientReceives();
  EXPECT_TRUE(
      received.ends_with("\xff\xff"
                         "A"))
      << received;
  EXPECT_EQ(std::count(received.begin(), received.end(), '\xff'), 2) << received;
  // CR LF was one Enter.
  clientSends("z");
  EXPECT_EQ(board_->waitKey(), 'z');
}

TEST_F(TelnetCallerTest, NegotiationTakesTheClientsWindowSize) {
  // WILL NAWS, the size 100 by 40, WONT TTYPE.
  clientSends("\xff\xfb\x1f\xff\xfa\x1f\x00\x64\x00\x28\xff\xf0\xff\xfc\x18"sv);
  const auto start = Clock::now();
  transport_->negotiate(2000);
  EXPECT_LT(MsSince(start), 1000);
  EXPECT_EQ(transport_->telnet().cols(), 100);
  EXPECT_EQ(transport_->telnet().rows(), 40);
  EXPECT_EQ(clientReceives(),
            "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00\xff\xfd\x1f\xff\xfd\x18"sv);
}

TEST_F(TelnetCallerTest, NegotiationGivesUpOnASilentClient) {
  const auto start = Clock::now();
  transport_->negotiate(100);
  EXPECT_GE(MsSince(start), 95);
  EXPECT_FALSE(transport_->telnet().cols());
  // A key typed meanwhile is kept for the board.
  clientSends("q");
  EXPECT_EQ(board_->waitKey(), 'q');
}

}  // namespace
