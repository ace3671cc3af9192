/*
 * Keeps the key ring entirely in the BIOS data area, so code that reads or moves its words
 * directly shares the same state. Keys enter at the tail and leave at the head, and equal
 * positions mean an empty ring. reset must come first, because next takes the ring's bounds from
 * memory.
 */
#include "pc/keyboard.h"

#include "pc/bios.h"

namespace pc {

void KeyboardBuffer::reset() {
  memory_.write16(bda::kSegment, bda::kKeyboardStart, bda::kKeyboardRing);
  // The end lies one past the last word: 32 bytes make 16 slots.
  memory_.write16(bda::kSegment, bda::kKeyboardEnd, bda::kKeyboardRing + 32);
  memory_.write16(bda::kSegment, bda::kKeyboardHead, bda::kKeyboardRing);
  memory_.write16(bda::kSegment, bda::kKeyboardTail, bda::kKeyboardRing);
}

uint16_t KeyboardBuffer::head() const {
  return memory_.read16(bda::kSegment, bda::kKeyboardHead);
}
uint16_t KeyboardBuffer::tail() const {
  return memory_.read16(bda::kSegment, bda::kKeyboardTail);
}

// A key takes two bytes; the position wraps from the end back to the start.
uint16_t KeyboardBuffer::next(uint16_t offset) const {
  const uint16_t start = memory_.read16(bda::kSegment, bda::kKeyboardStart);
  const uint16_t end = memory_.read16(bda::kSegment, bda::kKeyboardEnd);
  const auto after = static_cast<uint16_t>(offset + 2);
  // From start + 30 the next position would be start + 32, the end, so it becomes the start.
  return after >= end ? start : after;
}

bool KeyboardBuffer::store(KeyStroke key) {
  const uint16_t at = tail();
  const uint16_t after = next(at);
  // One slot stays free, since a tail that caught up with the head would read as empty.
  if (after == head()) return false;
  memory_.write8(bda::kSegment, at, key.character);
  memory_.write8(bda::kSegment, static_cast<uint16_t>(at + 1), key.scanCode);
  memory_.write16(bda::kSegment, bda::kKeyboardTail, after);
  return true;
}

std::optional<KeyStroke> KeyboardBuffer::peek() const {
  if (empty()) return std::nullopt;
  const uint16_t at = head();
  return KeyStroke{memory_.read8(bda::kSegment, static_cast<uint16_t>(at + 1)),
                   memory_.read8(bda::kSegment, at)};
}

std::optional<KeyStroke> KeyboardBuffer::read() {
  auto key = peek();
  // Only the head moves; the key's bytes stay until store overwrites them.
  if (key) memory_.write16(bda::kSegment, bda::kKeyboardHead, next(head()));
  return key;
}

std::vector<KeyStroke> KeyboardBuffer::contents() const {
  std::vector<KeyStroke> keys;
  for (uint16_t at = head(); at != tail(); at = next(at))
    keys.push_back({memory_.read8(bda::kSegment, static_cast<uint16_t>(at + 1)),
                    memory_.read8(bda::kSegment, at)});
  return keys;
}

}  // namespace pc
