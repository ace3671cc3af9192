// The SAUCE record that art editors append to a screen file: its 128 bytes at the very end,
// starting "SAUCE00", and the few fields the host and the tools read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace board {

inline constexpr size_t kSauceSize = 128;

struct SauceRecord {
  uint32_t fileSize = 0;    // the size of what the record describes, without the record
  uint8_t dataType = 0;     // 1: character screens (ANSI, ASCII), 5: binary text
  uint8_t fileType = 0;     // with data type 1: 1 is ANSI
  uint16_t widthChars = 0;  // the art's columns, 0 when not given
  uint16_t heightRows = 0;  // the art's rows, 0 when not given
  uint8_t flags = 0;

  // The blink bit is a bright background (iCE colours): the flags' bit 0 of character screens.
  bool iceColours() const { return (dataType == 1 || dataType == 5) && (flags & 0x01) != 0; }
};

// Byte offsets inside the record.
namespace sauce {
inline constexpr size_t kFileSize = 90;
inline constexpr size_t kDataType = 94;
inline constexpr size_t kFileType = 95;
inline constexpr size_t kWidth = 96;   // TInfo1
inline constexpr size_t kHeight = 98;  // TInfo2
inline constexpr size_t kFlags = 105;  // TFlags
static_assert(kFlags < kSauceSize && kHeight + 2 <= kSauceSize);
}  // namespace sauce

// The record at the end of a file's bytes, when there is one.
std::optional<SauceRecord> ReadSauceRecord(std::span<const uint8_t> file);

}  // namespace board
