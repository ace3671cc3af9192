// The caller-input tokenizer's table, in the manner of a terminal's input parser: each state has
// rows of byte ranges, each saying what a byte in it does and which state comes next. The first
// row that holds the byte applies, and every state's last row holds all bytes. A key a terminal
// sends is taught to the reader by a row here (and a state, if its shape is new), not by code.
#pragma once

#include <cstdint>
#include <span>

namespace board {

enum class KeyState : uint8_t {
  Ground,  // between keys
  Escape,  // after ESC: a lone Esc, or the start of a sequence
  Csi,     // ESC [ and its parameters and intermediates
  Ss3,     // ESC O: one more byte ends it
};

enum class KeyAction : uint8_t {
  Character,  // the byte is a key of its own
  Collect,    // the byte belongs to the key begun, which goes on
  Sequence,   // the byte ends an escape sequence: one key
  Esc,        // the byte after a lone ESC is taken with it, as the module reads them: the Esc key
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
// Whether the lull (no byte for a while) ends the key begun in `state` as a lone Esc; in the
// other states the rest of a key begun is waited for without limit.
bool LullEndsKey(KeyState state);

}  // namespace board
