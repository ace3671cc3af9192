#include "board/caller_input/key_table.h"

#include <array>

namespace board {

namespace {

constexpr uint8_t kEsc = 0x1B;

constexpr std::array kGround = {
    KeyRow{kEsc, kEsc, KeyAction::Collect, KeyState::Escape},
    KeyRow{0x00, 0xFF, KeyAction::Character, KeyState::Ground},
};

constexpr std::array kEscape = {
    KeyRow{'[', '[', KeyAction::Collect, KeyState::Csi},
    KeyRow{'O', 'O', KeyAction::Collect, KeyState::Ss3},
    KeyRow{0x00, 0xFF, KeyAction::Esc, KeyState::Ground},
};

// Parameters (0x30-0x3F) and intermediates (0x20-0x2F) go on; a final byte, or anything else,
// ends the key.
constexpr std::array kCsi = {
    KeyRow{0x20, 0x3F, KeyAction::Collect, KeyState::Csi},
    KeyRow{0x00, 0xFF, KeyAction::Sequence, KeyState::Ground},
};

constexpr std::array kSs3 = {
    KeyRow{0x00, 0xFF, KeyAction::Sequence, KeyState::Ground},
};

}  // namespace

std::span<const KeyRow> KeyRows(KeyState state) {
  switch (state) {
    case KeyState::Ground:
      return kGround;
    case KeyState::Escape:
      return kEscape;
    case KeyState::Csi:
      return kCsi;
    case KeyState::Ss3:
      return kSs3;
  }
  return kGround;
}

const KeyRow& FindKeyRow(KeyState state, uint8_t byte) {
  const std::span<const KeyRow> rows = KeyRows(state);
  for (const KeyRow& row : rows)
    if (byte >= row.first && byte <= row.last) return row;
  return rows.back();  // unreached: every state's last row holds all bytes
}

bool LullEndsKey(KeyState state) {
  return state == KeyState::Escape;
}

}  // namespace board
