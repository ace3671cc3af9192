// Far addresses (segment:offset) as the module keeps them; the host resolves them.
#pragma once

#include <cstdint>

#include "module/host/host.h"

namespace lightbar {

struct FarAddress {
  uint16_t segment = 0;
  uint16_t offset = 0;
};

// The sum is cut to 16 bits, so it wraps inside the segment: offset 0xFFFF with index 1 reads
// offset 0. An address the host does not resolve reads as 0.
inline uint8_t ReadFar8(FarAddress at, uint16_t index = 0) {
  const uint8_t* p = HostFarPointer(at.segment, static_cast<uint16_t>(at.offset + index), 1);
  return p ? *p : 0;
}

// The index counts bytes, not words; the bytes 0x34, 0x12 give 0x1234.
inline uint16_t ReadFar16(FarAddress at, uint16_t index = 0) {
  const uint8_t* p = HostFarPointer(at.segment, static_cast<uint16_t>(at.offset + index), 2);
  return p ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : 0;
}

inline void WriteFar16(FarAddress at, uint16_t index, uint16_t value) {
  // A write to an unresolved address is dropped.
  if (uint8_t* p = HostFarPointer(at.segment, static_cast<uint16_t>(at.offset + index), 2)) {
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>(value >> 8);
  }
}

}  // namespace lightbar
