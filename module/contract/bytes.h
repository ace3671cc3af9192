// Little-endian reads and writes of byte records: the one helper for every file and host record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace lightbar {

inline uint16_t ReadLE16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}
inline uint32_t ReadLE32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<uint32_t>(bytes[at + 2]) << 16) |
         (static_cast<uint32_t>(bytes[at + 3]) << 24);
}
inline void WriteLE16(std::span<uint8_t> bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}
inline void WriteLE32(std::span<uint8_t> bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
}

// A NUL-terminated text inside a fixed field: never reads past the field's last byte.
inline std::string_view FieldText(std::span<const uint8_t> bytes, size_t at, size_t width) {
  const auto* begin = reinterpret_cast<const char*>(bytes.data() + at);
  size_t length = 0;
  while (length < width && begin[length] != '\0') ++length;
  return {begin, length};
}

}  // namespace lightbar
