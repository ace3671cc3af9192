#include "pc/memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace pc {

namespace {
uint8_t* ZeroedBlock() {
  auto* bytes = static_cast<uint8_t*>(std::calloc(kMemorySize, 1));
  if (!bytes) throw std::bad_alloc();
  return bytes;
}
}  // namespace

Memory::Memory() : bytes_(ZeroedBlock()) {}

Memory::~Memory() {
  std::free(bytes_);
}

Memory::Memory(const Memory& other) : bytes_(ZeroedBlock()) {
  std::memcpy(bytes_, other.bytes_, kMemorySize);
}

Memory& Memory::operator=(const Memory& other) {
  if (this != &other) std::memcpy(bytes_, other.bytes_, kMemorySize);
  return *this;
}

std::span<uint8_t> Memory::span(uint16_t segment, uint16_t offset, size_t length) {
  const uint32_t at = LinearAddress(segment, offset);
  if (length > kMemorySize - at) return {};
  return {bytes_ + at, length};
}

std::span<const uint8_t> Memory::span(uint16_t segment, uint16_t offset, size_t length) const {
  const uint32_t at = LinearAddress(segment, offset);
  if (length > kMemorySize - at) return {};
  return {bytes_ + at, length};
}

}  // namespace pc
