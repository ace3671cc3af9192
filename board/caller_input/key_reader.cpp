#include "board/caller_input/key_reader.h"

namespace board {

namespace {
constexpr uint8_t kEsc = 0x1B;
}  // namespace

std::optional<Key> KeyReader::byte(uint8_t value) {
  const KeyRow& row = FindKeyRow(state_, value);
  key_.bytes[key_.length++] = value;  // below the cap: a key at it has ended
  switch (row.action) {
    case KeyAction::Character:
      return finish(Key::Kind::Character, value);
    case KeyAction::Collect:
      if (key_.length >= kMaxSequenceBytes) return finish(Key::Kind::Sequence, 0);
      state_ = row.next;
      return std::nullopt;
    case KeyAction::Sequence:
      return finish(Key::Kind::Sequence, 0);
    case KeyAction::Esc:
      return finish(Key::Kind::Esc, kEsc);
  }
  return std::nullopt;
}

std::optional<Key> KeyReader::lull() {
  if (!LullEndsKey(state_)) return std::nullopt;
  return finish(Key::Kind::Esc, kEsc);
}

Key KeyReader::finish(Key::Kind kind, uint8_t character) {
  Key key = key_;
  key.kind = kind;
  key.character = character;
  key_ = Key{};
  state_ = KeyState::Ground;
  return key;
}

}  // namespace board
