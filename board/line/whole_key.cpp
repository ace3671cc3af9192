#include "board/line/whole_key.h"

namespace board {

namespace {
constexpr uint8_t kEsc = 0x1B;
}  // namespace

void WholeKey::byte(uint8_t value) {
  switch (state_) {
    case State::Idle:
      if (value == kEsc) {
        state_ = State::Escape;
        length_ = 1;
      } else {
        character_ = value;
        state_ = State::Done;
      }
      return;
    case State::Escape:
      ++length_;
      if (value == '[') {
        state_ = State::Csi;
      } else if (value == 'O') {
        state_ = State::Ss3;
      } else {  // ESC and any other byte: Esc, the byte taken with it, as the module reads it
        character_ = kEsc;
        state_ = State::Done;
      }
      return;
    case State::Csi:
      // Parameters and intermediates go on; a final byte, or anything else, ends the key.
      ++length_;
      if (value < 0x20 || value > 0x3F || length_ >= kMaxSequenceBytes) {
        character_ = 0;
        state_ = State::Done;
      }
      return;
    case State::Ss3:
      character_ = 0;
      state_ = State::Done;
      return;
    case State::Done:
      return;
  }
}

void WholeKey::lull() {
  if (state_ != State::Escape) return;  // only a lone Esc ends by time
  character_ = kEsc;
  state_ = State::Done;
}

}  // namespace board
