// The caller's time left: a read waits no longer than the time that is left, and at the
// deadline the caller is told once and is gone. The clock is the test's.
#include <gtest/gtest.h>

#include <string>

#include "board/caller_line/time_limit.h"

namespace {

// A line that records its writes and the waits asked of it; each read moves the test's clock
// by the wait.
class RecordingLine : public board::Transport {
 public:
  explicit RecordingLine(int64_t& nowMs) : nowMs_(nowMs) {}
  std::string written;
  std::vector<int64_t> waits;
  void write(std::span<const uint8_t> bytes) override {
    written.append(bytes.begin(), bytes.end());
  }
  bool flush(int64_t) override { return true; }
  size_t queued() const override { return 0; }
  void read(std::vector<uint8_t>&, int64_t timeoutMs) override {
    waits.push_back(timeoutMs);
    if (timeoutMs > 0) nowMs_ += timeoutMs;
  }
  bool connected() const override { return true; }
  void hangUp() override {}
  std::optional<board::WindowSize> window() const override { return std::nullopt; }
  uint64_t windowReports() const override { return 0; }
  std::optional<std::string> terminalType() const override { return std::nullopt; }
  std::string peer() const override { return "test"; }

 private:
  int64_t& nowMs_;
};

TEST(TimeLimitedTransport, WaitsNoLongerThanTheTimeLeftThenSaysSoOnce) {
  int64_t now = 1000;
  RecordingLine inner(now);
  board::TimeLimitedTransport line(inner, 61000, [&now] { return now; });
  std::vector<uint8_t> data;
  line.read(data, 20000);
  EXPECT_TRUE(line.connected());
  line.read(data, -1);  // without a limit of its own: the time left is the limit
  EXPECT_EQ(inner.waits, (std::vector<int64_t>{20000, 40000}));
  EXPECT_FALSE(line.connected());
  EXPECT_TRUE(line.timeUp());
  board::WriteText(line, "menu");  // nothing more reaches the caller
  line.read(data, 100);
  EXPECT_EQ(inner.written, board::TimeLimitedTransport::kTimeUpText);
  EXPECT_EQ(inner.waits.size(), 2u);
}

TEST(TimeLimitedTransport, NoTimeLeftIsTimeUpAtOnce) {
  int64_t now = 5000;
  RecordingLine inner(now);
  board::TimeLimitedTransport line(inner, 5000, [&now] { return now; });
  EXPECT_FALSE(line.connected());
  EXPECT_EQ(inner.written, board::TimeLimitedTransport::kTimeUpText);
}

}  // namespace
