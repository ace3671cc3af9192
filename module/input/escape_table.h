// The keys of a remote terminal's bytes: the sequences ESC 'O' or ESC '[' and one more byte, and
// the single bytes that stand for a key. The key reads decode with this table, and so does any
// model of them.
#pragma once

#include <array>
#include <cstdint>

#include "module/input/keys.h"

namespace lightbar {

inline constexpr uint8_t kEscByte = 0x1B;

struct EscapeSequence {
  uint8_t introducer = 0;  // the byte after ESC
  uint8_t last = 0;        // the byte that ends the sequence
  uint16_t key = 0;
};

inline constexpr std::array<EscapeSequence, 10> kEscapeSequences = {{
    {'O', 'P', key::kF1},
    {'O', 'Q', key::kF2},
    {'O', 'R', key::kF3},
    {'O', 'S', key::kF4},
    {'[', 'A', key::kUp},
    {'[', 'B', key::kDown},
    {'[', 'C', key::kRight},
    {'[', 'D', key::kLeft},
    {'[', 'H', key::kHome},
    {'[', 'K', key::kEnd},
}};

// True when `byte`, read after ESC, starts a sequence of the table (its last byte is then
// waited for); after any other byte the ESC is a key of its own.
constexpr bool IsEscapeIntroducer(uint8_t byte) {
  for (const EscapeSequence& s : kEscapeSequences)
    if (s.introducer == byte) return true;
  return false;
}

// The key of ESC `introducer` `last`; Esc when the table has no such sequence.
constexpr uint16_t EscapeSequenceKey(uint8_t introducer, uint8_t last) {
  for (const EscapeSequence& s : kEscapeSequences)
    if (s.introducer == introducer && s.last == last) return s.key;
  return key::kEsc;
}

// The key of a remote byte other than ESC: DEL is Del, 0xE0 is Ins, any other byte itself.
constexpr uint16_t SingleByteKey(uint8_t byte) {
  if (byte == 0x7F) return key::kDel;
  if (byte == 0xE0) return key::kIns;
  return byte;
}

}  // namespace lightbar
