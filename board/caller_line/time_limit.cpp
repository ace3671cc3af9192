/*
 * Holds a caller to a deadline without a timer: the clock is looked at when the line is written
 * to, read or asked whether it is connected. The first look at or past the deadline sets a lasting
 * flag; from then on writes are dropped and reads add nothing.
 */
#include "board/caller_line/time_limit.h"

#include <algorithm>

namespace board {

TimeLimitedTransport::TimeLimitedTransport(board::Transport& inner, int64_t deadlineMs,
                                           std::function<int64_t()> clock)
    : inner_(inner), deadlineMs_(deadlineMs), clock_(std::move(clock)) {}

bool TimeLimitedTransport::expired() const {
  if (timeUp_) return true;
  if (clock_() < deadlineMs_) return false;
  timeUp_ = true;
  // Sent through inner_, because write() here drops everything once timeUp_ is set.
  WriteText(inner_, kTimeUpText);
  inner_.flush(1000);
  return true;
}

void TimeLimitedTransport::write(std::span<const uint8_t> bytes) {
  if (!expired()) inner_.write(bytes);
}

void TimeLimitedTransport::read(std::vector<uint8_t>& data, int64_t timeoutMs) {
  if (expired()) return;
  const int64_t left = deadlineMs_ - clock_();
  inner_.read(data, timeoutMs < 0 ? left : std::min(timeoutMs, left));
  // The wait may have reached the deadline, so the caller is told now, not at the next call; bytes
  // just read stay in data.
  expired();
}

bool TimeLimitedTransport::connected() const {
  return inner_.connected() && !expired();
}

}  // namespace board
