// One whole key at a time from the caller's bytes, by the table of key_table.h: a plain byte, a
// lone Esc, an Alt key (ESC and a byte), or an escape sequence (ESC [ ... final, ESC O x, a mouse
// report), so that no part of a sequence is left over for the next reader. A byte after ESC must
// come within the line's lull; the rest of a sequence begun is waited for without limit. At most
// kMaxSequenceBytes of a key are kept: a longer one is still read to its end, and is capped. A
// pure state machine: the lull passing is an event of its own, so time is the caller's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "board/caller_input/key_table.h"

namespace board {

// The bytes of a key that are kept: a terminal's keys and mouse reports are shorter.
inline constexpr size_t kMaxSequenceBytes = 16;

struct Key {
  enum class Kind : uint8_t { Character, Esc, Alt, Sequence };
  Kind kind = Kind::Character;
  // The key's character: the byte of a Character, 0x1B for Esc, 0 for the others.
  uint8_t character = 0;
  // The bytes the caller sent for it, the first kMaxSequenceBytes of them.
  std::array<uint8_t, kMaxSequenceBytes> bytes = {};
  size_t length = 0;
  // The caller sent more than the bytes kept, or a report cut short: the key is no one's.
  bool capped = false;

  std::span<const uint8_t> sent() const { return {bytes.data(), length}; }
};

class KeyReader {
 public:
  // The next byte; the key, once it is whole.
  std::optional<Key> byte(uint8_t value);
  // The lull after the last byte passed without another byte; the key it ends, if any.
  std::optional<Key> lull();

  KeyState state() const { return state_; }
  // A key is begun that the lull would end: the reader of the line should wait no longer.
  bool waitsForLull() const { return LullEndsKey(state_); }

 private:
  Key finish(Key::Kind kind, uint8_t character);

  KeyState state_ = KeyState::Ground;
  Key key_;
};

}  // namespace board
