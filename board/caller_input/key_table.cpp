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
    KeyRow{'[', '[', KeyAction::Collect, KeyState::CsiEntry},
    KeyRow{'O', 'O', KeyAction::Collect, KeyState::Ss3},
    KeyRow{kEsc, kEsc, KeyAction::Collect, KeyState::EscEscape},
    KeyRow{0x00, 0xFF, KeyAction::Alt, KeyState::Ground},
};

constexpr std::array kEscEscape = {
    KeyRow{'[', '[', KeyAction::Collect, KeyState::CsiEntry},
    KeyRow{'O', 'O', KeyAction::Collect, KeyState::Ss3},
    KeyRow{0x00, 0xFF, KeyAction::Alt, KeyState::Ground},
};

// "M" first is the X10 mouse report, three bytes after it; "[" first a Linux console key.
constexpr std::array kCsiEntry = {
    KeyRow{'M', 'M', KeyAction::Collect, KeyState::MouseButton},
    KeyRow{'[', '[', KeyAction::Collect, KeyState::CsiBracket},
    KeyRow{0x20, 0x3F, KeyAction::Collect, KeyState::Csi},
    KeyRow{0x00, 0xFF, KeyAction::Sequence, KeyState::Ground},
};

// Parameters (0x30-0x3F) and intermediates (0x20-0x2F) go on; a final byte, or anything else,
// ends the key.
constexpr std::array kCsi = {
    KeyRow{0x20, 0x3F, KeyAction::Collect, KeyState::Csi},
    KeyRow{0x00, 0xFF, KeyAction::Sequence, KeyState::Ground},
};

constexpr std::array kCsiBracket = {
    KeyRow{0x00, 0xFF, KeyAction::Sequence, KeyState::Ground},
};

// Some terminals put a modifier between ESC O and the final byte (ESC O 5 P).
constexpr std::array kSs3 = {
    KeyRow{0x30, 0x3F, KeyAction::Collect, KeyState::Ss3},
    KeyRow{0x00, 0xFF, KeyAction::Sequence, KeyState::Ground},
};

constexpr std::array kMouseButton = {
    KeyRow{0x00, 0xFF, KeyAction::Collect, KeyState::MouseCol},
};
constexpr std::array kMouseCol = {
    KeyRow{0x00, 0xFF, KeyAction::Collect, KeyState::MouseRow},
};
constexpr std::array kMouseRow = {
    KeyRow{0x00, 0xFF, KeyAction::Sequence, KeyState::Ground},
};

}  // namespace

std::span<const KeyRow> KeyRows(KeyState state) {
  switch (state) {
    case KeyState::Ground:
      return kGround;
    case KeyState::Escape:
      return kEscape;
    case KeyState::EscEscape:
      return kEscEscape;
    case KeyState::CsiEntry:
      return kCsiEntry;
    case KeyState::Csi:
      return kCsi;
    case KeyState::CsiBracket:
      return kCsiBracket;
    case KeyState::Ss3:
      return kSs3;
    case KeyState::MouseButton:
      return kMouseButton;
    case KeyState::MouseCol:
      return kMouseCol;
    case KeyState::MouseRow:
      return kMouseRow;
  }
  return kGround;
}

const KeyRow& FindKeyRow(KeyState state, uint8_t byte) {
  const std::span<const KeyRow> rows = KeyRows(state);
  for (const KeyRow& row : rows)
    if (byte >= row.first && byte <= row.last) return row;
  return rows.back();  // unreached: every state's last row holds all bytes
}

LullEnd LullEndOf(KeyState state) {
  switch (state) {
    case KeyState::Escape:
    case KeyState::EscEscape:
      return LullEnd::Esc;
    // A terminal sends a report whole; ESC [ M alone is some other key, and what follows is
    // the caller's typing.
    case KeyState::MouseButton:
    case KeyState::MouseCol:
    case KeyState::MouseRow:
      return LullEnd::Drops;
    default:
      return LullEnd::Waits;
  }
}

}  // namespace board
