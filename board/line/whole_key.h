// The host's pause reads one whole key from the caller's line: a plain byte, a lone Esc, or an
// escape sequence (ESC [ ... final, ESC O x), so that no part of a sequence is left over for the
// next call. As in the module's reads, a byte after ESC must come within the line's lull, and
// the rest of a sequence begun is waited for without limit. A pure state machine: the lull
// passing is an event of its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace board {

class WholeKey {
 public:
  // A sequence longer than this ends there: a terminal's keys are shorter.
  static constexpr size_t kMaxSequenceBytes = 16;

  enum class State { Idle, Escape, Csi, Ss3, Done };

  void byte(uint8_t value);
  // The lull after the last byte passed without another byte.
  void lull();

  State state() const { return state_; }
  bool done() const { return state_ == State::Done; }
  // Once done: the key's character, 0 for a key of an escape sequence, 0x1B for a lone Esc.
  uint8_t character() const { return character_; }

 private:
  State state_ = State::Idle;
  uint8_t character_ = 0;
  size_t length_ = 0;
};

}  // namespace board
