// The host's clock: real time for people, a virtual clock for repeatable scripted calls.
#pragma once

#include <chrono>
#include <cstdint>

namespace board {

inline constexpr int64_t kTimerTickMs = 55;  // one BIOS timer tick, about 1/18.2 s

// Milliseconds of a clock that only goes forward, for timeouts and durations.
inline int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

class Clock {
 public:
  virtual ~Clock() = default;
  // Calendar time in milliseconds since the epoch.
  virtual int64_t nowMs() const = 0;
  int64_t nowSeconds() const { return nowMs() / 1000; }
};

class RealClock : public Clock {
 public:
  int64_t nowMs() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
};

// Moves only when told to: by a script's pauses and by the module's idle passes.
class VirtualClock : public Clock {
 public:
  explicit VirtualClock(int64_t startMs) : ms_(startMs) {}
  int64_t nowMs() const override { return ms_; }
  void advance(int64_t ms) { ms_ += ms; }

 private:
  int64_t ms_;
};

}  // namespace board
