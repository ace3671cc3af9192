// The host's data records as the module reads them through the table: byte offsets in the user
// and configuration records, little-endian.
#pragma once

#include <cstddef>

#include "module/contract/slots.h"

namespace lightbar {

namespace user_record {
inline constexpr size_t kLevel = 0x60;           // 16-bit
inline constexpr size_t kBirthDate = 0x1F1;      // day, month, year
inline constexpr size_t kSex = 0x224;            // byte
inline constexpr size_t kAccessFlags = 0x25C;    // 32-bit
inline constexpr size_t kSettingsFlags = 0x260;  // 32-bit
inline constexpr size_t kRecordNumberA = 0x380;  // 16-bit
inline constexpr size_t kRecordNumberB = 0x382;  // 16-bit
static_assert(kRecordNumberB + 2 <= kUserRecordSize);
static_assert(kBirthDate + 3 <= kSex && kSex < kAccessFlags && kAccessFlags + 4 <= kSettingsFlags);
}  // namespace user_record

namespace config_record {
inline constexpr size_t kMenuDirectory = 0xB2;  // text ending in a path separator
inline constexpr size_t kMenuDirectorySize = 80;
static_assert(kMenuDirectory + kMenuDirectorySize <= kConfigRecordSize);
}  // namespace config_record

}  // namespace lightbar
