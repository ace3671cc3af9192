// The transports' output queue: what the descriptor does not take at once stays queued, in
// order, and is waited on until the deadline; a failed line drops the rest. The waits run on a
// fake clock: the test says what time each one takes and what the peer reads meanwhile.
#include "board/wire/output_queue.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Flush = board::OutputQueue::Flush;

// A descriptor's sink whose waits for room take no real time: each is recorded, runs the test's
// step (the peer reading, say) and moves the fake clock by what the step says.
class FakeClockSink : public board::DescriptorSink {
 public:
  using DescriptorSink::DescriptorSink;
  int64_t nowMs() const override { return now; }
  void waitForRoom(int timeoutMs) override {
    waits.push_back(timeoutMs);
    now += step ? step(timeoutMs) : (timeoutMs < 0 ? 1000 : timeoutMs);
  }

  int64_t now = 1'000'000;
  std::vector<int> waits;
  std::function<int64_t(int timeoutMs)> step;
};

// A line with a small kernel buffer between the queue's end and the peer's.
struct Line {
  explicit Line(bool socket) {
    int fds[2];
    if (socket) {
      EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
      const int small = 4096;
      setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
      setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
      writer = fds[0];
      reader = fds[1];
    } else {
      EXPECT_EQ(pipe(fds), 0);
      fcntl(fds[1], F_SETPIPE_SZ, 4096);
      writer = fds[1];
      reader = fds[0];
    }
    fcntl(writer, F_SETFL, fcntl(writer, F_GETFL) | O_NONBLOCK);
    fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) | O_NONBLOCK);
  }
  ~Line() {
    if (writer >= 0) close(writer);
    if (reader >= 0) close(reader);
  }

  // Everything the peer can read now, appended to `got`.
  void drain() {
    uint8_t buffer[65536];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
      got.insert(got.end(), buffer, buffer + n);
  }
  // A step for the sink's waits: the peer reads all it can, and no time passes.
  std::function<int64_t(int)> peerReads() {
    return [this](int) {
      drain();
      return int64_t{0};
    };
  }

  int writer = -1;
  int reader = -1;
  Bytes got;
};

// Bytes that show a lost, repeated or reordered piece.
Bytes Pattern(size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

constexpr size_t kMuchMoreThanTheBuffer = 256 * 1024;

TEST(OutputQueue, WritesInPiecesAsThePeerReadsInOrder) {
  for (const bool socket : {true, false}) {
    const char* kind = socket ? "socket" : "pipe";
    Line line(socket);
    FakeClockSink sink(line.writer);
    sink.step = line.peerReads();
    board::OutputQueue queue;
    const Bytes bytes = Pattern(kMuchMoreThanTheBuffer);
    queue.append(std::span<const uint8_t>(bytes).first(1000));
    queue.append(std::span<const uint8_t>(bytes).subspan(1000));
    EXPECT_EQ(queue.size(), bytes.size()) << kind;
    EXPECT_EQ(queue.flush(sink, -1), Flush::Sent) << kind;
    EXPECT_TRUE(queue.empty()) << kind;
    line.drain();
    EXPECT_EQ(line.got, bytes) << kind;
    EXPECT_GT(sink.waits.size(), 4u) << kind << ": the buffer took it in many writes";
    for (const int wait : sink.waits) EXPECT_EQ(wait, -1) << kind << ": no deadline, no limit";
  }
}

TEST(OutputQueue, WaitsUntilTheDeadlineAndKeepsTheRestInOrder) {
  Line line(true);
  FakeClockSink sink(line.writer);
  sink.step = [](int) { return 150; };  // each wait ends early, the peer reading nothing
  board::OutputQueue queue;
  const Bytes bytes = Pattern(kMuchMoreThanTheBuffer);
  queue.append(bytes);
  EXPECT_EQ(queue.flush(sink, 500), Flush::TimedOut);
  // Each wait is given what is left of the 500 ms, and none comes after the deadline.
  EXPECT_EQ(sink.waits, (std::vector<int>{500, 350, 200, 50}));
  const size_t taken = bytes.size() - queue.size();
  EXPECT_GT(taken, 0u);
  EXPECT_GT(queue.size(), 0u);
  // What the kernel took is the start, and the rest goes after it once the peer reads.
  sink.waits.clear();
  sink.step = line.peerReads();
  EXPECT_EQ(queue.flush(sink, 500), Flush::Sent);
  line.drain();
  EXPECT_EQ(line.got, bytes);
}

TEST(OutputQueue, ANoWaitFlushTakesWhatFitsAndWaitsForNothing) {
  Line line(true);
  FakeClockSink sink(line.writer);
  board::OutputQueue queue;
  EXPECT_EQ(queue.flush(sink, 0), Flush::Sent);  // nothing queued
  const Bytes bytes = Pattern(kMuchMoreThanTheBuffer);
  queue.append(bytes);
  EXPECT_EQ(queue.flush(sink, 0), Flush::TimedOut);
  EXPECT_TRUE(sink.waits.empty());
  EXPECT_LT(queue.size(), bytes.size());
  const Bytes small = {'o', 'k'};
  board::OutputQueue fits;
  fits.append(small);
  line.drain();
  line.got.clear();
  EXPECT_EQ(fits.flush(sink, 0), Flush::Sent);
  line.drain();
  EXPECT_EQ(line.got, small);
}

TEST(OutputQueue, APeerThatIsGoneFailsTheFlushAndDropsTheRest) {
  Line line(true);
  FakeClockSink sink(line.writer);
  close(line.reader);
  line.reader = -1;
  board::OutputQueue queue;
  queue.append(Pattern(100));
  EXPECT_EQ(queue.flush(sink, -1), Flush::Failed);  // no SIGPIPE either: the test goes on
  EXPECT_TRUE(queue.empty());
  EXPECT_TRUE(sink.waits.empty());
}

}  // namespace
