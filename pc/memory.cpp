#include "pc/memory.h"

namespace pc {

std::span<uint8_t> Memory::span(uint16_t segment, uint16_t offset, size_t length) {
  const uint32_t at = LinearAddress(segment, offset);
  if (length > kMemorySize - at) return {};
  return {bytes_.data() + at, length};
}

std::span<const uint8_t> Memory::span(uint16_t segment, uint16_t offset, size_t length) const {
  const uint32_t at = LinearAddress(segment, offset);
  if (length > kMemorySize - at) return {};
  return {bytes_.data() + at, length};
}

}  // namespace pc
