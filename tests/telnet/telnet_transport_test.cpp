#include "board/telnet/telnet_transport.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "board/board.h"
#include "board/caller_line/line_stream.h"
#include "module/input/key_wait.h"
#include "support/run_program.h"

namespace {

using namespace std::string_view_literals;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

// The line's time, driven by the test: the line's clock, and its waits for the caller on the
// real transport. A wait that nothing ends passes its whole time at once; bytes the client sends
// "later" reach the socket when the line's time gets there, within the wait that they end.
class TestTime : public board::Transport {
 public:
  TestTime(board::Transport& line, int client) : line_(line), client_(client) {}

  int64_t nowUs() const { return nowMs_ * 1000; }
  // The time the line has waited for the caller so far.
  int64_t waitedMs() const { return nowMs_; }
  // The client sends `bytes` once the line has waited `delayMs` more.
  void clientSendsLater(int64_t delayMs, std::string bytes) {
    later_ = {nowMs_ + delayMs, std::move(bytes)};
  }

  void read(std::vector<uint8_t>& data, int64_t timeoutMs) override {
    const size_t before = data.size();
    line_.read(data, 0);
    if (data.size() != before || timeoutMs == 0 || !line_.connected()) return;
    if (later_ && (timeoutMs < 0 || later_->atMs <= nowMs_ + timeoutMs)) {
      nowMs_ = std::max(nowMs_, later_->atMs);
      const std::string bytes = std::move(later_->bytes);
      later_.reset();
      ASSERT_EQ(::write(client_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      line_.read(data, kSocketMs);
      return;
    }
    if (timeoutMs < 0) {
      ADD_FAILURE() << "the line waits without limit for bytes that never come";
      return;
    }
    nowMs_ += timeoutMs;
  }
  void write(std::span<const uint8_t> bytes) override { line_.write(bytes); }
  bool flush(int64_t timeoutMs) override { return line_.flush(timeoutMs); }
  size_t queued() const override { return line_.queued(); }
  bool connected() const override { return line_.connected(); }
  void hangUp() override { line_.hangUp(); }
  std::optional<board::WindowSize> window() const override { return line_.window(); }
  uint64_t windowReports() const override { return line_.windowReports(); }
  std::optional<std::string> terminalType() const override { return line_.terminalType(); }
  std::string peer() const override { return line_.peer(); }

 private:
  // Bytes written to a socket pair are there to read at once; this only bounds a broken test.
  static constexpr int64_t kSocketMs = 5000;
  struct Later {
    int64_t atMs;
    std::string bytes;
  };
  board::Transport& line_;
  int client_;
  int64_t nowMs_ = 0;
  std::optional<Later> later_;
};

// A node's board over a telnet transport on one end of a socket pair; the test is the client on the
// other end, and drives the line's time.
class TelnetCallerTest : public ::testing::Test {
 protected:
  TelnetCallerTest() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) throw std::runtime_error("socketpair");
    client_ = ends[1];
    transport_ = std::make_unique<board::TelnetTransport>(ends[0], "test");
    time_ = std::make_unique<TestTime>(*transport_, client_);
    caller_ = std::make_unique<board::LineStream>(*time_, board::LineOptions{},
                                                  [this] { return time_->nowUs(); });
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
  std::unique_ptr<TestTime> time_;
  std::unique_ptr<board::LineStream> caller_;
  std::unique_ptr<board::Board> board_;
};

TEST_F(TelnetCallerTest, AnEscapeSequenceSplitOverTwoSegmentsIsOneKey) {
  for (const int gapMs : {0, 10, 30}) {
    clientSends("\x1b");
    time_->clientSendsLater(gapMs, "[B");
    EXPECT_EQ(board_->waitKey(), 0x1B) << "gap " << gapMs;
    EXPECT_EQ(pollAfterEscape(), '[') << "gap " << gapMs;
    EXPECT_EQ(board_->waitKey(), 'B') << "gap " << gapMs;
  }
}

// The polls after a lone Esc wait one lull of the line in all, not one each (1500 lulls would
// be 90 s).
TEST_F(TelnetCallerTest, ALoneEscCostsTheCallerOneLullOfTheLine) {
  for (int round = 0; round < 3; ++round) {
    const int64_t start = time_->waitedMs();
    clientSends("\x1b");
    EXPECT_EQ(board_->waitKey(), 0x1B);
    EXPECT_EQ(pollAfterEscape(), 0) << "round " << round;
    EXPECT_LE(time_->waitedMs() - start, board::LineStream::kLineLullMs) << "round " << round;
  }
  // The next key comes at once.
  clientSends("x");
  EXPECT_EQ(board_->waitKey(), 'x');
}

TEST_F(TelnetCallerTest, IdleWaitsOneTimerTickAndEndsWithAKeyThatComes) {
  EXPECT_TRUE(caller_->idle(*board_));
  EXPECT_EQ(time_->waitedMs(), board::kTimerTickMs);
  EXPECT_FALSE(board_->inputWaiting());

  // A key that comes during the wait ends it with the key read. (How soon it ends is a latency,
  // measured in bench/.)
  time_->clientSendsLater(10, "k");
  EXPECT_TRUE(caller_->idle(*board_));
  EXPECT_EQ(time_->waitedMs(), board::kTimerTickMs + 10);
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
  // The answers end the negotiation: it does not wait out its time (a minute), on any machine.
  const auto start = Clock::now();
  transport_->negotiate(60000);
  EXPECT_LT(MsSince(start), 30000);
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
