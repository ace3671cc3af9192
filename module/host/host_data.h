// The host's data records, read at their byte offsets, little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "module/host/slots.h"

namespace lightbar {

// Day, month and year as the host keeps dates: the year counted from 1900.
struct HostDateValue {
  uint8_t day = 0;
  uint8_t month = 0;
  uint8_t year = 0;
};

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

class UserRecord {
 public:
  explicit UserRecord(std::span<const uint8_t, kUserRecordSize> bytes) : bytes_(bytes) {}
  uint16_t level() const;
  HostDateValue birthDate() const;
  uint8_t sex() const;
  uint32_t accessFlags() const;
  uint32_t settingsFlags() const;
  uint16_t recordNumberA() const;
  uint16_t recordNumberB() const;

 private:
  std::span<const uint8_t, kUserRecordSize> bytes_;
};

// The caller's record; a zero record when the host gives none.
UserRecord HostUserRecord();
std::string HostMenuDirectory();
std::string HostCurrentMenuName();
uint16_t HostNodeNumber();
HostDateValue HostDate();
uint32_t HostConnectionSpeed();

}  // namespace lightbar
