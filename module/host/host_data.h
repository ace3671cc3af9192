// The module's reads of the host's data through the table: the user record, the menu directory,
// the menu name, node, date and connection speed. Module code only: the host fills the records
// laid out in module/contract/host_records.h.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "module/contract/host_records.h"
#include "module/contract/slots.h"

namespace lightbar {

// Day, month and year as the host keeps dates: the year counted from 1900.
struct HostDateValue {
  uint8_t day = 0;
  uint8_t month = 0;
  uint8_t year = 0;
};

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
