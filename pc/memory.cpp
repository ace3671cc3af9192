#include "pc/memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace pc {

namespace {
// A mapping of its own, never the allocator's: freeing a block this large would raise the
// allocator's threshold for mappings, and the next block would come from the heap, zeroed
// (touched) whole.
uint8_t* ZeroedBlock() {
  void* bytes =
      mmap(nullptr, kMemorySize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (bytes == MAP_FAILED) throw std::bad_alloc();
  return static_cast<uint8_t*>(bytes);
}

constexpr size_t kPage = 4096;

// Copies the pages of `from` that hold anything but zeros; the others stay untouched in `to`
// (zero where it is fresh) and cost no memory.
void CopyUsedPages(uint8_t* to, const uint8_t* from, bool toIsZero) {
  static const uint8_t kZeros[kPage] = {};
  for (size_t at = 0; at < kMemorySize; at += kPage) {
    const size_t length = std::min(kPage, kMemorySize - at);
    if (std::memcmp(from + at, kZeros, length) != 0)
      std::memcpy(to + at, from + at, length);
    else if (!toIsZero && std::memcmp(to + at, kZeros, length) != 0)
      std::memset(to + at, 0, length);
  }
}
}  // namespace

Memory::Memory() : bytes_(ZeroedBlock()) {}

Memory::~Memory() {
  munmap(bytes_, kMemorySize);
}

Memory::Memory(const Memory& other) : bytes_(ZeroedBlock()) {
  CopyUsedPages(bytes_, other.bytes_, true);
}

Memory& Memory::operator=(const Memory& other) {
  if (this != &other) CopyUsedPages(bytes_, other.bytes_, false);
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
