// Byte layouts of the highlight file and of the host's menu files.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "module/contract/bytes.h"

namespace lightbar {

// One block definition of a highlight file: 128 bytes.
struct HighlightRecord {
  static constexpr size_t kSize = 128;
  static constexpr size_t kHotkey = 0;
  static constexpr size_t kColour = 1;
  static constexpr size_t kCol1 = 2;
  static constexpr size_t kRow1 = 3;
  static constexpr size_t kCol2 = 4;
  static constexpr size_t kRow2 = 5;
  static constexpr size_t kRelative = 6;
  static constexpr size_t kReservedZero = 7;   // bytes 7..86: written as zero
  static constexpr size_t kReservedKept = 87;  // bytes 87..127: kept as read on rewrite
  static_assert(kReservedKept == 87 && kSize - kReservedKept == 41);

  uint8_t hotkey = 0;  // 0: a free record
  uint8_t colour = 0;  // background in the high nibble
  int8_t col1 = 0;
  int8_t row1 = 0;
  int8_t col2 = 0;
  int8_t row2 = 0;
  uint8_t relative = 0;  // nonzero: corners are offsets from the option's text

  static HighlightRecord FromBytes(std::span<const uint8_t, kSize> bytes);
  // Writes the seven fields; the reserved bytes of `bytes` are left as they are.
  void toBytes(std::span<uint8_t, kSize> bytes) const;
};

// Where an option may be taken: the block at byte 344 of a menu item.
struct ItemAccess {
  static constexpr size_t kSize = 170;
  static constexpr size_t kMinLevel = 0;        // 16-bit, 0: none
  static constexpr size_t kMaxLevel = 2;        // 16-bit, 0: none
  static constexpr size_t kRequiredFlags = 4;   // 32-bit
  static constexpr size_t kForbiddenFlags = 8;  // 32-bit
  static constexpr size_t kMinAge = 12;         // byte
  static constexpr size_t kMaxAge = 13;         // byte, 0: none
  static constexpr size_t kSex = 14;            // byte, 0: any
  static constexpr size_t kMinValueA = 15;      // 16-bit
  static constexpr size_t kMinValueB = 17;      // 16-bit
  static constexpr size_t kTimeFrame = 19;      // 7 rows of 6 bytes, a bit per half hour
  static constexpr size_t kTimeFrameSize = 42;
  static constexpr size_t kMinSpeed = 62;     // 32-bit
  static constexpr size_t kMaxSpeed = 66;     // 32-bit, 0: none
  static constexpr size_t kBarredNodes = 70;  // bit n-1: not on node n
  static constexpr size_t kBarredNodesSize = 100;
  static_assert(kTimeFrame + kTimeFrameSize < kMinSpeed);
  static_assert(kBarredNodes + kBarredNodesSize == kSize);

  std::span<const uint8_t, kSize> bytes;

  uint16_t minLevel() const { return ReadLE16(bytes, kMinLevel); }
  uint16_t maxLevel() const { return ReadLE16(bytes, kMaxLevel); }
  uint32_t requiredFlags() const { return ReadLE32(bytes, kRequiredFlags); }
  uint32_t forbiddenFlags() const { return ReadLE32(bytes, kForbiddenFlags); }
  uint8_t minAge() const { return bytes[kMinAge]; }
  uint8_t maxAge() const { return bytes[kMaxAge]; }
  uint8_t sex() const { return bytes[kSex]; }
  uint16_t minValueA() const { return ReadLE16(bytes, kMinValueA); }
  uint16_t minValueB() const { return ReadLE16(bytes, kMinValueB); }
  std::span<const uint8_t, kTimeFrameSize> timeFrame() const {
    return bytes.subspan<kTimeFrame, kTimeFrameSize>();
  }
  uint32_t minSpeed() const { return ReadLE32(bytes, kMinSpeed); }
  uint32_t maxSpeed() const { return ReadLE32(bytes, kMaxSpeed); }
  std::span<const uint8_t, kBarredNodesSize> barredNodes() const {
    return bytes.subspan<kBarredNodes, kBarredNodesSize>();
  }
};

// One option of a host menu file: 514 bytes, kept whole.
struct MenuItem {
  static constexpr size_t kSize = 514;
  static constexpr size_t kText = 4;
  static constexpr size_t kTextSize = 321;  // bytes 4..324
  static constexpr size_t kHotkey = 325;
  static constexpr size_t kAccess = 344;
  static_assert(kText + kTextSize == kHotkey);
  static_assert(kAccess + ItemAccess::kSize == kSize);

  std::array<uint8_t, kSize> bytes = {};

  // The option text up to its terminator, never past its field.
  std::string_view text() const { return FieldText(bytes, kText, kTextSize); }
  uint8_t hotkey() const { return bytes[kHotkey]; }
  ItemAccess access() const {
    return {std::span<const uint8_t, kSize>(bytes).subspan<kAccess, ItemAccess::kSize>()};
  }
};

// The header of a host menu file: 315 bytes, kept whole.
struct MenuHeader {
  static constexpr size_t kSize = 315;
  static constexpr size_t kPrompt = 4;
  static constexpr size_t kPromptSize = 200;  // bytes 4..203
  static constexpr size_t kPromptColour = 204;
  static constexpr size_t kPromptHighlightColour = 205;
  static_assert(kPrompt + kPromptSize == kPromptColour);

  std::array<uint8_t, kSize> bytes = {};

  std::string_view prompt() const { return FieldText(bytes, kPrompt, kPromptSize); }
  uint8_t promptColour() const { return bytes[kPromptColour]; }
  uint8_t promptHighlightColour() const { return bytes[kPromptHighlightColour]; }
};

// Number of items in a menu file of `size` bytes: none below one whole item.
inline size_t MenuItemCount(uint64_t size) {
  return size < MenuHeader::kSize + MenuItem::kSize ? 0
                                                    : (size - MenuHeader::kSize) / MenuItem::kSize;
}

}  // namespace lightbar
