#include "board/door_line/descriptor_transport.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace board {

namespace {

using Steady = std::chrono::steady_clock;

// The descriptor's flags before; -1 when it has none (it is not open).
int SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

// Milliseconds left until `deadline` for poll: -1 without a limit, never below 0.
int WaitMs(int64_t timeoutMs, Steady::time_point deadline) {
  if (timeoutMs < 0) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
  return static_cast<int>(std::max<int64_t>(0, left.count()));
}

}  // namespace

DescriptorTransport::DescriptorTransport(int in, int out, std::string peer)
    : in_(in),
      outFd_(out),
      inFlags_(SetNonBlocking(in)),
      outFlags_(in == out ? inFlags_ : SetNonBlocking(out)),
      sink_(out),  // a pipe or a terminal takes write(); the door ignores SIGPIPE for those
      peer_(std::move(peer)) {}

DescriptorTransport::~DescriptorTransport() {
  flush(kCloseFlushMs);
  if (inFlags_ >= 0) fcntl(in_, F_SETFL, inFlags_);
  if (outFd_ != in_ && outFlags_ >= 0) fcntl(outFd_, F_SETFL, outFlags_);
}

void DescriptorTransport::write(std::span<const uint8_t> bytes) {
  if (closed_) return;
  encode(bytes);
}

bool DescriptorTransport::flush(int64_t timeoutMs) {
  if (!closed_ && out_.flush(sink_, timeoutMs) == OutputQueue::Flush::Failed) closed_ = true;
  if (closed_) out_.clear();  // the caller is gone; what is left is not for anyone
  return out_.empty();
}

void DescriptorTransport::read(std::vector<uint8_t>& data, int64_t timeoutMs) {
  const auto deadline = Steady::now() + std::chrono::milliseconds(std::max<int64_t>(0, timeoutMs));
  const size_t before = data.size();
  while (!closed_ && data.size() == before) {
    uint8_t buffer[kReadBytes];
    const ssize_t n = ::read(in_, buffer, sizeof buffer);
    if (n > 0) {
      decode({buffer, static_cast<size_t>(n)}, data);
      afterRead();
      continue;  // a read of protocol bytes alone waits on
    }
    if (n < 0 && errno == EINTR) {
      afterRead();  // a signal (a window change) may be news
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int waitMs = WaitMs(timeoutMs, deadline);
      if (waitMs == 0) break;
      pollfd wait[2] = {{in_, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (poll(wait, wake_ >= 0 ? 2 : 1, waitMs) < 0 && errno == EINTR) {
        afterRead();
        break;  // the caller of read looks at what the signal changed
      }
      if (wait[1].revents != 0 && wait[0].revents == 0) break;  // the other line has news
      continue;
    }
    closed_ = true;  // end of input (0), or the line failed (a pty whose other side closed: EIO)
    out_.clear();
    afterRead();
  }
}

void DescriptorTransport::hangUp() {
  // The line is the board's: the door only stops using it, and the board goes on with the
  // caller (or hangs up) when the door has ended.
  flush(kCloseFlushMs);
  closed_ = true;
  out_.clear();
}

}  // namespace board
