// Real-mode memory of the PC stand-in: one flat byte array for the first megabyte plus the
// 64 KiB above it that segment:offset can reach.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pc {

// segment * 16 + offset tops out at 0x10FFEF, so every byte of a far address is inside.
inline constexpr uint32_t kMemorySize = 0x110000;

constexpr uint32_t LinearAddress(uint16_t segment, uint16_t offset) {
  return static_cast<uint32_t>(segment) * 16u + offset;
}

class Memory {
 public:
  Memory();
  ~Memory();
  Memory(const Memory& other);
  Memory& operator=(const Memory& other);

  uint8_t read8(uint16_t segment, uint16_t offset) const {
    return bytes_[LinearAddress(segment, offset)];
  }
  uint16_t read16(uint16_t segment, uint16_t offset) const {
    const uint32_t at = LinearAddress(segment, offset);
    return static_cast<uint16_t>(bytes_[at] | (bytes_[at + 1] << 8));
  }
  void write8(uint16_t segment, uint16_t offset, uint8_t value) {
    bytes_[LinearAddress(segment, offset)] = value;
  }
  void write16(uint16_t segment, uint16_t offset, uint16_t value) {
    const uint32_t at = LinearAddress(segment, offset);
    bytes_[at] = static_cast<uint8_t>(value & 0xFF);
    bytes_[at + 1] = static_cast<uint8_t>(value >> 8);
  }

  // `length` bytes from a far address, or an empty span when they run past the end.
  std::span<uint8_t> span(uint16_t segment, uint16_t offset, size_t length);
  std::span<const uint8_t> span(uint16_t segment, uint16_t offset, size_t length) const;

 private:
  // Zeroed by the system page by page as they are first touched (an anonymous mapping): a node
  // pays in memory only for the BIOS area and video pages it uses.
  uint8_t* bytes_ = nullptr;
};

}  // namespace pc
