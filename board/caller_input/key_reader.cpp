/*
 * Steps through the key table one byte at a time, gathering the bytes in key_ until a row or the
 * lull ends the key; finish then hands out a copy and resets both key_ and the state.
 */
#include "board/caller_input/key_reader.h"

namespace board {

namespace {
constexpr uint8_t kEsc = 0x1B;
}  // namespace

std::optional<Key> KeyReader::byte(uint8_t value) {
  const KeyRow& row = FindKeyRow(state_, value);
  // Stored before the action runs, so a finished key includes its last byte. Past the cap the
  // state still advances, which keeps the tail from being read as typing.
  if (key_.length < kMaxSequenceBytes)
    key_.bytes[key_.length++] = value;
  else
    key_.capped = true;
  switch (row.action) {
    case KeyAction::Character:
      return finish(Key::Kind::Character, value);
    case KeyAction::Collect:
      state_ = row.next;
      return std::nullopt;
    case KeyAction::Sequence:
      return finish(Key::Kind::Sequence, 0);
    case KeyAction::Alt:
      return finish(Key::Kind::Alt, 0);
  }
  return std::nullopt;
}

std::optional<Key> KeyReader::lull() {
  switch (LullEndOf(state_)) {
    case LullEnd::Waits:
      return std::nullopt;
    // ESC ESC ends here too, as one Esc key whose sent() holds both bytes.
    case LullEnd::Esc:
      return finish(Key::Kind::Esc, kEsc);
    case LullEnd::Drops:
      key_.capped = true;
      return finish(Key::Kind::Sequence, 0);
  }
  return std::nullopt;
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
