/*
 * Meters bytes against a credit that grows with time up to about one burst. take() and charge()
 * bring it up to now and subtract, while waitUs() only reads it.
 */
#include "board/caller_line/pacer.h"

#include <algorithm>
#include <cmath>

namespace board {

namespace {
constexpr double kUsPerSecond = 1e6;
constexpr uint32_t kBurstsPerSecond = 20;
constexpr double kBytePart = 0.999;
}  // namespace

// 9600 bits a second give 960 bytes a second and bursts of 48.
Pacer::Pacer(uint32_t bitsPerSecond)
    : bytesPerUs_(std::max<uint32_t>(bitsPerSecond / 10, 1) / kUsPerSecond),
      burst_(std::max<size_t>(bitsPerSecond / 10 / kBurstsPerSecond, 1)) {}

// A quiet line saves up one burst, and the part of a byte it had begun.
double Pacer::credit(int64_t nowUs) const {
  if (!started_) return static_cast<double>(burst_);
  const auto elapsed = static_cast<double>(std::max<int64_t>(nowUs - lastUs_, 0));
  return std::min(credit_ + elapsed * bytesPerUs_, static_cast<double>(burst_) + kBytePart);
}

size_t Pacer::take(int64_t nowUs, size_t wanted) {
  const double available = credit(nowUs);
  const size_t n = std::min(wanted, static_cast<size_t>(std::floor(available)));
  credit_ = available - static_cast<double>(n);
  // Never moves back, or an earlier `nowUs` would let the same time be credited twice.
  lastUs_ = started_ ? std::max(nowUs, lastUs_) : nowUs;
  started_ = true;
  return n;
}

void Pacer::charge(int64_t nowUs, size_t extra) {
  credit_ = credit(nowUs) - static_cast<double>(extra);
  lastUs_ = started_ ? std::max(nowUs, lastUs_) : nowUs;
  started_ = true;
}

int64_t Pacer::waitUs(int64_t nowUs, size_t wanted) const {
  // Credit stops growing near one burst, so waiting for more than that would never succeed.
  const double needed = static_cast<double>(std::clamp<size_t>(wanted, 1, burst_));
  const double missing = needed - credit(nowUs);
  if (missing <= 0) return 0;
  return static_cast<int64_t>(std::ceil(missing / bytesPerUs_));
}

}  // namespace board
