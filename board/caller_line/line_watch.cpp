/*
 * Wraps an inner transport so that a call is ended when the caller stays silent too long, takes no
 * output for too long, or a stop is asked for. read() and flush() loop over bounded waits on the
 * inner transport, each cut to the nearest deadline, and look at the deadlines again between
 * waits. Endings meet in finish(), which keeps the first reason and hangs up the inner line. Idle
 * and stall times are all measured on the one clock_.
 */
#include "board/caller_line/line_watch.h"

#include <algorithm>
#include <chrono>

namespace board {

const char* LineEndName(LineEnd end) {
  switch (end) {
    case LineEnd::None:
    case LineEnd::HangUp:
      return "hangup";
    case LineEnd::Quit:
      return "quit";
    case LineEnd::Idle:
      return "idle";
    case LineEnd::Stall:
      return "stall";
    case LineEnd::Shutdown:
      return "shutdown";
    case LineEnd::Sysop:
      return "sysop";
  }
  return "hangup";
}

// A negative idle time becomes 0, which turns the timer off. The warning time is held within the
// idle time, so a warning never falls due before the last input: idle 60000 with warning 90000
// warns at once.
IdleTimer::IdleTimer(int64_t idleMs, int64_t warningMs, int64_t nowMs)
    : idleMs_(std::max<int64_t>(idleMs, 0)),
      warningMs_(std::clamp<int64_t>(warningMs, 0, std::max<int64_t>(idleMs, 0))),
      lastInputMs_(nowMs) {}

// True when a warning was standing, so that activity() has it taken off once.
bool IdleTimer::input(int64_t nowMs) {
  lastInputMs_ = nowMs;
  const bool was = warned_;
  warned_ = false;
  return was;
}

int64_t IdleTimer::warnAtMs() const {
  return lastInputMs_ + idleMs_ - warningMs_;
}

// Expiry is tested first: a check that comes after both moments ends the call without a warning.
// Warn comes once per silence, as warned_ stays set until input().
IdleTimer::Action IdleTimer::check(int64_t nowMs) {
  if (idleMs_ == 0) return Action::None;
  if (nowMs >= lastInputMs_ + idleMs_) return Action::Expire;
  if (!warned_ && warningMs_ > 0 && nowMs >= warnAtMs()) {
    warned_ = true;
    return Action::Warn;
  }
  return Action::None;
}

int64_t IdleTimer::waitMs(int64_t nowMs) const {
  if (idleMs_ == 0) return -1;
  const int64_t due = (!warned_ && warningMs_ > 0) ? warnAtMs() : lastInputMs_ + idleMs_;
  return std::max<int64_t>(due - nowMs, 0);
}

int64_t IdleTimer::secondsLeft(int64_t nowMs) const {
  const int64_t left = std::max<int64_t>(lastInputMs_ + idleMs_ - nowMs, 0);
  // Rounded up, so 0 is told only when no time is left: 59001 ms gives 60, 1 ms gives 1.
  return (left + 999) / 1000;
}

// The silence counts from construction. idle_ calls clock_, so the class must declare clock_
// before it.
WatchedTransport::WatchedTransport(Transport& inner, LineTimeouts timeouts, Clock clock,
                                   const volatile std::sig_atomic_t* stop)
    : inner_(inner),
      timeouts_(timeouts),
      clock_(std::move(clock)),
      stop_(stop),
      idle_(timeouts.idleMs, timeouts.idleWarningMs, clock_()) {}

void WatchedTransport::finish(LineEnd why) {
  const bool first = end_ == LineEnd::None;
  const bool watchEnded = why == LineEnd::Idle || why == LineEnd::Stall ||
                          why == LineEnd::Shutdown || why == LineEnd::Sysop;
  // Runs before the hang-up, while the watch has not yet closed the line; `ended` runs after it. A
  // quit or a hang-up calls neither.
  if (first && watchEnded && notices_.ending) notices_.ending();
  if (first) end_ = why;
  inner_.hangUp();
  if (first && watchEnded && notices_.ended) notices_.ended();
}

void WatchedTransport::quit() {
  finish(LineEnd::Quit);
}

LineEnd WatchedTransport::end() const {
  if (leaving_) return LineEnd::Quit;
  if (end_ != LineEnd::None) return end_;
  return inner_.connected() ? LineEnd::None : LineEnd::HangUp;
}

void WatchedTransport::hangUp() {
  finish(LineEnd::HangUp);
}

void WatchedTransport::write(std::span<const uint8_t> bytes) {
  if (!connected()) return;
  bytesOut_ += bytes.size();
  inner_.write(bytes);
}

bool WatchedTransport::flush(int64_t timeoutMs) {
  const int64_t start = clock_();
  for (;;) {
    if (inner_.queued() == 0 || !connected()) {
      outputWaiting_ = false;
      return inner_.queued() == 0;
    }
    if (stopping()) {
      finish(LineEnd::Shutdown);
      return false;
    }
    const int64_t now = clock_();
    // The stall time starts when output is first found waiting and runs on across calls, so
    // repeated flush(0) polls add up to one stall.
    if (!outputWaiting_) {
      outputWaiting_ = true;
      lastProgressMs_ = now;
      takenSinceProgress_ = 0;
    }
    int64_t wait = timeoutMs < 0 ? -1 : std::max<int64_t>(start + timeoutMs - now, 0);
    if (timeouts_.stallMs > 0) {
      const int64_t stallLeft = std::max<int64_t>(lastProgressMs_ + timeouts_.stallMs - now, 0);
      if (stallLeft == 0) {
        finish(LineEnd::Stall);
        return false;
      }
      wait = wait < 0 ? stallLeft : std::min(wait, stallLeft);
    }
    const size_t before = inner_.queued();
    const bool done = inner_.flush(wait);
    // A byte now and then (the kernel's probes of a closed window) is no caller reading.
    takenSinceProgress_ += before - std::min(before, inner_.queued());
    // Small takings add up; the stall time starts afresh only once they reach kProgressBytes.
    if (done || takenSinceProgress_ >= kProgressBytes) {
      lastProgressMs_ = clock_();
      takenSinceProgress_ = 0;
    }
    if (done) {
      outputWaiting_ = false;
      return true;
    }
    if (timeoutMs >= 0 && clock_() >= start + timeoutMs) return false;
  }
}

void WatchedTransport::read(std::vector<uint8_t>& data, int64_t timeoutMs) {
  const int64_t start = clock_();
  for (;;) {
    if (!connected()) return;
    if (stopping()) {
      finish(LineEnd::Shutdown);
      return;
    }
    const int64_t now = clock_();
    switch (idle_.check(now)) {
      case IdleTimer::Action::Expire:
        finish(LineEnd::Idle);
        return;
      case IdleTimer::Action::Warn:
        if (notices_.warn) notices_.warn(idle_.secondsLeft(now));
        // The warning must leave before the long wait for input. The loop then starts over, as
        // this flush may itself have ended the line.
        flush(timeouts_.stallMs > 0 ? timeouts_.stallMs : -1);
        continue;
      case IdleTimer::Action::None:
        break;
    }
    if (kernelStalled(now)) {
      finish(LineEnd::Stall);
      return;
    }
    int64_t wait = timeoutMs < 0 ? -1 : std::max<int64_t>(start + timeoutMs - now, 0);
    int64_t due = idle_.waitMs(now);
    if (sideWork_) {
      const int64_t sideDue = sideWork_(now);
      // The side work may have ended the line.
      if (!connected()) return;
      if (sideDue >= 0) due = due < 0 ? sideDue : std::min(due, sideDue);
    }
    if (heldSinceMs_ >= 0) {
      const int64_t stallDue = std::max<int64_t>(heldSinceMs_ + timeouts_.stallMs - now, 0);
      due = due < 0 ? stallDue : std::min(due, stallDue);
    }
    // With no timeout and a deadline in 5000 ms, the wait is 5000 and the loop goes on after it;
    // with a timeout of 1000 it stays 1000 and read() returns.
    const bool shortened = due >= 0 && (wait < 0 || due < wait);
    if (shortened) wait = due;
    const size_t before = data.size();
    inner_.read(data, wait);
    if (data.size() != before) {
      bytesIn_ += data.size() - before;
      if (everyByteCounts_) activity();
      return;
    }
    // Woken for a reason of the line's own (its time, a signal, protocol bytes such as a new
    // window size): the caller looks again. Only the watch's own deadline is waited out here.
    if (!shortened || clock_() < now + wait) return;
  }
}

void WatchedTransport::activity() {
  if (idle_.input(clock_()) && notices_.cleared) notices_.cleared();
}

// Covers bytes that have left the inner queue but sit in the kernel, which flush() no longer sees.
// heldSinceMs_ is -1 while nothing is being timed.
bool WatchedTransport::kernelStalled(int64_t nowMs) {
  if (timeouts_.stallMs <= 0) return false;
  const size_t held = inner_.unsentBytes();
  // Progress: the kernel holds (almost) nothing, or a good part less than it did.
  if (held <= kLittleHeld || (heldSinceMs_ >= 0 && held + kProgressBytes <= heldAtProgress_)) {
    heldSinceMs_ = held <= kLittleHeld ? -1 : nowMs;
    heldAtProgress_ = held;
    return false;
  }
  if (heldSinceMs_ < 0) {
    heldSinceMs_ = nowMs;
    heldAtProgress_ = held;
    return false;
  }
  return nowMs - heldSinceMs_ >= timeouts_.stallMs;
}

}  // namespace board
