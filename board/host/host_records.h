// The host's data about the caller, the node and the board, laid out as the module reads it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "module/contract/slots.h"

namespace board {

struct Date {
  int year = 1970;
  int month = 1;
  int day = 1;
};

// "YYYY-MM-DD".
std::string DateText(const Date& date);

// What a call knows of its caller; the defaults are those of `lightbar call`.
struct CallerProfile {
  std::string name = "Sysop";
  std::string realName;  // the caller's real name, for a door's drop file; empty: the name
  uint32_t speed = 0;    // 0: at the local console
  uint32_t settingsFlags = 0x2000;
  uint16_t level = 100;
  uint32_t accessFlags = 0;
  uint8_t sex = 0;
  Date birth;
  uint16_t node = 1;
  uint32_t userRecord = 0;  // the user base's number for the caller; 0: none (an open board)
  uint16_t valueA = 0;
  uint16_t valueB = 0;
  uint16_t recordNumberA = 1;
  uint16_t recordNumberB = 1;
};

class HostRecords {
 public:
  HostRecords(const CallerProfile& caller, const std::string& menuDirectory,
              const std::string& menuName);

  const uint8_t* userRecord() const { return user_.data(); }
  const uint8_t* configRecord() const { return config_.data(); }
  const char* menuName() const { return menuName_.c_str(); }
  // The menu the host shows next (a menu action): what the module is told it is in.
  void setMenuName(const std::string& name) { menuName_ = name; }
  const CallerProfile& caller() const { return caller_; }
  const std::string& menuDirectory() const { return menuDirectory_; }

  // The host's numbered records: a message area (A) and a file area (B), each with a name.
  void readRecordA(uint16_t number, uint8_t* buffer) const;
  void readRecordB(uint16_t number, uint8_t* buffer) const;
  std::string recordNameA(uint16_t number) const;
  std::string recordNameB(uint16_t number) const;

 private:
  CallerProfile caller_;
  std::string menuDirectory_;
  std::string menuName_;
  std::array<uint8_t, lightbar::kUserRecordSize> user_ = {};
  std::array<uint8_t, lightbar::kConfigRecordSize> config_ = {};
  std::map<uint16_t, std::string> namesA_;
  std::map<uint16_t, std::string> namesB_;
};

}  // namespace board
