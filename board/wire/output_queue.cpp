/*
 * Drains queued bytes into a sink by alternating partial writes with waits for room, all against
 * one deadline. A descriptor's results are folded into three cases that steer the loop: a positive
 * count, 0 for full, -1 for failed.
 */
#include "board/wire/output_queue.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

namespace board {

namespace {

bool IsSocket(int fd) {
  struct stat status = {};
  return fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

}  // namespace

int64_t OutputSink::nowMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

DescriptorSink::DescriptorSink(int fd) : fd_(fd), socket_(IsSocket(fd)) {}

ssize_t DescriptorSink::writeSome(std::span<const uint8_t> bytes) {
  ssize_t n = 0;
  do {
    // MSG_DONTWAIT keeps send() from blocking whatever the descriptor's mode; write() has no such
    // flag and relies on O_NONBLOCK.
    n = socket_ ? ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                : ::write(fd_, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n > 0) return n;
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  return -1;  // the caller is gone (a write that takes nothing is a line that is gone too)
}

void DescriptorSink::waitForRoom(int timeoutMs) {
  pollfd wait = {fd_, POLLOUT, 0};
  // The result can be ignored because flush() retries the write and rechecks the deadline after
  // every wake.
  poll(&wait, 1, timeoutMs);
}

OutputQueue::Flush OutputQueue::flush(OutputSink& sink, int64_t timeoutMs) {
  const int64_t deadline = timeoutMs < 0 ? 0 : sink.nowMs() + timeoutMs;
  size_t sent = 0;
  Flush result = Flush::Sent;
  while (sent < bytes_.size()) {
    const ssize_t n = sink.writeSome(std::span<const uint8_t>(bytes_).subspan(sent));
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0) {
      bytes_.clear();
      return Flush::Failed;
    }
    int waitMs = -1;
    if (timeoutMs >= 0) {
      // Recomputed each round so all waits share one budget: with 100 ms allowed and 30 gone, 70
      // remain.
      const int64_t left = deadline - sink.nowMs();
      if (left <= 0) {
        result = Flush::TimedOut;
        break;
      }
      waitMs = static_cast<int>(std::min<int64_t>(left, INT_MAX));
    }
    sink.waitForRoom(waitMs);
  }
  // After a timeout with 6 of 10 bytes sent, the last 4 move to the front for the next flush.
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(sent));
  return result;
}

}  // namespace board
