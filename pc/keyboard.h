// The BIOS keyboard ring buffer: 16 words in the data area, at most 15 keys waiting.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pc/memory.h"

namespace pc {

struct KeyStroke {
  uint8_t scanCode = 0;
  uint8_t character = 0;
};

class KeyboardBuffer {
 public:
  explicit KeyboardBuffer(Memory& memory) : memory_(memory) {}

  // Empties the ring and sets its start and end as the BIOS does at boot.
  void reset();

  // Store keystroke (interrupt 16h, AH = 05h): false when the ring is full.
  bool store(KeyStroke key);
  std::optional<KeyStroke> read();
  std::optional<KeyStroke> peek() const;
  bool empty() const { return head() == tail(); }
  std::vector<KeyStroke> contents() const;

 private:
  uint16_t head() const;
  uint16_t tail() const;
  uint16_t next(uint16_t offset) const;

  Memory& memory_;
};

}  // namespace pc
