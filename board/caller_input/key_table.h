// The caller-input tokenizer's table, in the manner of a terminal's input parser: each state has
// rows of byte ranges, each saying what a byte in it does and which state comes next. The first
// row that holds the byte applies, and every state's last row holds all bytes. A key a terminal
// sends is taught to the reader by a row here (and a state, if its shape is new), not by code;
// what a whole key is for the host is terminal_keys.h's.
#pragma once

#include <cstdint>
#include <span>

namespace board {

enum class KeyState : uint8_t {
  Ground,       // between keys
  Escape,       // after ESC: a lone Esc, an Alt key, or the start of a sequence
  EscEscape,    // after ESC ESC: Alt and a key's sequence (ESC ESC [ C), or Esc twice
  CsiEntry,     // ESC [: the first byte after it
  Csi,          // ESC [ and its parameters and intermediates
  CsiBracket,   // ESC [ [: one more byte ends it (the Linux console's F1-F5)
  Ss3,          // ESC O and its parameters: a final byte ends it
  MouseButton,  // ESC [ M: a mouse report of the X10 form, three bytes to come
  MouseCol,
  MouseRow,
};

enum class KeyAction : uint8_t {
  Character,  // the byte is a key of its own
  Collect,    // the byte belongs to the key begun, which goes on
  Sequence,   // the byte ends an escape sequence: one key
  Alt,        // the byte after ESC is a key with Alt held (ESC x): one key
};

struct KeyRow {
  uint8_t first;
  uint8_t last;
  KeyAction action;
  KeyState next;  // for Collect; a key that ends goes back to Ground
};

// The row of `state` that holds `byte`.
const KeyRow& FindKeyRow(KeyState state, uint8_t byte);
// The rows of `state`, first to last.
std::span<const KeyRow> KeyRows(KeyState state);

// What the lull (no byte for a while) does to a key begun in `state`.
enum class LullEnd : uint8_t {
  Waits,  // nothing: the rest of a sequence begun is waited for without limit
  Esc,    // the key is a lone Esc
  Drops,  // the key begun is no one's (a mouse report cut short)
};
LullEnd LullEndOf(KeyState state);
// Whether the lull ends the key begun in `state`.
inline bool LullEndsKey(KeyState state) {
  return LullEndOf(state) != LullEnd::Waits;
}

}  // namespace board
