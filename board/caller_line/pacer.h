// A modem line's pace: at most so many bytes a second leave, in bursts of at most a twentieth of
// a second's worth. Time comes in as an argument (microseconds on any steady scale).
#pragma once

#include <cstddef>
#include <cstdint>

namespace board {

class Pacer {
 public:
  // `bitsPerSecond` / 10 bytes a second, as a line with a start and a stop bit carries them.
  explicit Pacer(uint32_t bitsPerSecond);

  // How many of `wanted` bytes may leave at `nowUs`; they count as sent.
  size_t take(int64_t nowUs, size_t wanted);
  // Bytes that left beyond those taken (an escape, a conversion): later bytes wait for them.
  void charge(int64_t nowUs, size_t extra);
  // Microseconds from `nowUs` until `wanted` bytes (at most one burst) may leave.
  int64_t waitUs(int64_t nowUs, size_t wanted) const;
  size_t burstBytes() const { return burst_; }

 private:
  double credit(int64_t nowUs) const;

  double bytesPerUs_;
  size_t burst_;
  double credit_ = 0;  // bytes that may leave, as of lastUs_
  int64_t lastUs_ = 0;
  bool started_ = false;
};

}  // namespace board
