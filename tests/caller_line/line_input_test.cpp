// A node's line hands the host whole keys from the caller-input stage: a key split between two
// reads arrives whole, the wait for its rest is bounded by the lull, Enter forms split between
// reads are one Enter, and a terminal's key comes in the form the module reads, or not at all.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/caller_line/line_stream.h"

namespace {

// Gives one piece of the caller's bytes a read and notes each read's timeout.
class PiecesTransport : public board::Transport {
 public:
  explicit PiecesTransport(std::vector<std::string> pieces)
      : pieces_(pieces.begin(), pieces.end()) {}
  void write(std::span<const uint8_t>) override {}
  bool flush(int64_t) override { return true; }
  size_t queued() const override { return 0; }
  void read(std::vector<uint8_t>& data, int64_t timeoutMs) override {
    timeouts.push_back(timeoutMs);
    if (pieces_.empty()) return;
    data.insert(data.end(), pieces_.front().begin(), pieces_.front().end());
    pieces_.pop_front();
  }
  bool connected() const override { return !pieces_.empty(); }
  void hangUp() override {}
  std::optional<board::WindowSize> window() const override { return std::nullopt; }
  uint64_t windowReports() const override { return 0; }
  std::optional<std::string> terminalType() const override { return std::nullopt; }
  std::string peer() const override { return "127.0.0.1:1"; }

  std::vector<int64_t> timeouts;

 private:
  std::deque<std::string> pieces_;
};

TEST(LineInput, TheHostGetsWholeKeysWithOneEnter) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;  // one a read
    std::string keys;                 // the bytes the host reads
    size_t boundedRead;               // the read after a key begun: a lull at most (0: none)
  } cases[] = {
      {"a cursor key split after ESC", {"\x1b", "[B"}, "\x1b[B", 1},
      {"a cursor key split after ESC [", {"\x1b[", "B"}, "\x1b[B", 0},
      {"CR LF split", {"\r", "\nx"}, "\rx", 0},
      {"CR NUL split", {"a\r", std::string("\0b", 2)}, "a\rb", 0},
      {"a lone LF", {"\n"}, "\r", 0},
      {"Ctrl-Down as the module reads Down", {"\x1b[1;5B"}, "\x1b[B", 0},
      {"F10 dropped whole, the key after it typed", {"\x1b[21", "~a"}, "a", 0},
      {"Alt-Right dropped whole", {"\x1b\x1b[C", "b"}, "b", 0},
  };
  for (const auto& c : cases) {
    PiecesTransport transport(c.pieces);
    board::LineStream line(transport);
    board::VirtualClock clock{1'700'000'000'000};
    board::Board node(board::BoardSettings{}, clock, line, line);
    std::string keys;
    while (keys.size() < c.keys.size()) keys += static_cast<char>(node.waitKey());
    EXPECT_EQ(keys, c.keys) << "case " << c.name;
    EXPECT_FALSE(node.inputWaiting()) << "case " << c.name;
    if (c.boundedRead > 0) {
      ASSERT_GT(transport.timeouts.size(), c.boundedRead) << "case " << c.name;
      const int64_t wait = transport.timeouts[c.boundedRead];
      EXPECT_GE(wait, 0) << "case " << c.name;
      EXPECT_LE(wait, board::LineStream::kLineLullMs) << "case " << c.name;
    }
  }
}

}  // namespace
