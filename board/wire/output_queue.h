// The bytes a transport has for its connection, handed over as fast as the connection takes
// them and waited on up to a deadline: one loop for a non-blocking descriptor (a telnet socket,
// door mode's line) and for a protocol's channel with its own window (SSH).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace board {

// Where a queue's bytes go.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Takes what it can of `bytes` now: how many (0 when it takes none now), or -1 when the
  // connection failed.
  virtual ssize_t writeSome(std::span<const uint8_t> bytes) = 0;
  // Waits at most `timeoutMs` (-1: without limit) for room to take more.
  virtual void waitForRoom(int timeoutMs) = 0;
  // Milliseconds of a clock that only goes forward, for the deadline.
  virtual int64_t nowMs() const;
};

// A non-blocking descriptor as a sink: send() on a socket (no SIGPIPE), write() on a pipe or a
// terminal; poll() for room.
class DescriptorSink : public OutputSink {
 public:
  explicit DescriptorSink(int fd);
  ssize_t writeSome(std::span<const uint8_t> bytes) override;
  void waitForRoom(int timeoutMs) override;
  int fd() const { return fd_; }

 private:
  int fd_;
  bool socket_;
};

class OutputQueue {
 public:
  enum class Flush {
    Sent,      // nothing is left queued
    TimedOut,  // the deadline came first; the rest stays queued
    Failed,    // the connection failed; the rest is dropped (it is not for anyone)
  };

  void append(std::span<const uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  void clear() { bytes_.clear(); }

  // Hands the queue to `sink`, waiting for room at most `timeoutMs` in all (-1: without limit,
  // 0: only what it takes at once).
  Flush flush(OutputSink& sink, int64_t timeoutMs);

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace board
