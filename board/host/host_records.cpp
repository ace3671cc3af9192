/*
 * Builds the byte records that the module reads about the caller and the board. The user and
 * configuration records are filled once, in the constructor, and keep those values; the numbered A
 * and B records are written into the reader's buffer on request, from fixed name lists.
 */
#include "board/host/host_records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "module/contract/bytes.h"
#include "module/contract/host_records.h"

namespace board {

using lightbar::WriteLE16;
using lightbar::WriteLE32;
namespace user_record = lightbar::user_record;
namespace config_record = lightbar::config_record;

std::string DateText(const Date& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

namespace {
constexpr size_t kUserName = 0x00;  // this host keeps the caller's name at the start
constexpr size_t kUserNameSize = 36;

// Cuts the text to leave room for the final zero, so `width` must be at least 1. Bytes after that
// zero are not cleared; the records here start out zeroed.
void PutText(std::span<uint8_t> bytes, size_t at, size_t width, const std::string& text) {
  const size_t length = std::min(text.size(), width - 1);
  std::memcpy(bytes.data() + at, text.data(), length);
  bytes[at + length] = 0;
}
}  // namespace

HostRecords::HostRecords(const CallerProfile& caller, const std::string& menuDirectory,
                         const std::string& menuName)
    : caller_(caller), menuDirectory_(menuDirectory), menuName_(menuName) {
  // Room for 35 characters and the zero.
  PutText(user_, kUserName, kUserNameSize, caller.name);
  WriteLE16(user_, user_record::kLevel, caller.level);
  user_[user_record::kBirthDate] = static_cast<uint8_t>(caller.birth.day);
  user_[user_record::kBirthDate + 1] = static_cast<uint8_t>(caller.birth.month);
  // One byte counted from 1900: 1970 is stored as 70, and years 1900 to 2155 fit.
  user_[user_record::kBirthDate + 2] = static_cast<uint8_t>(caller.birth.year - 1900);
  user_[user_record::kSex] = caller.sex;
  WriteLE32(user_, user_record::kAccessFlags, caller.accessFlags);
  WriteLE32(user_, user_record::kSettingsFlags, caller.settingsFlags);
  WriteLE16(user_, user_record::kRecordNumberA, caller.recordNumberA);
  WriteLE16(user_, user_record::kRecordNumberB, caller.recordNumberB);
  PutText(config_, config_record::kMenuDirectory, config_record::kMenuDirectorySize, menuDirectory);
  namesA_ = {{1, "General"}, {2, "Local Chat"}, {3, "Sysop Notes"}};
  namesB_ = {{1, "Uploads"}, {2, "Utilities"}, {3, "Art"}};
}

// An unknown number gives an empty name, so its record reads as blank instead of failing.
std::string HostRecords::recordNameA(uint16_t number) const {
  auto it = namesA_.find(number);
  return it == namesA_.end() ? std::string() : it->second;
}

std::string HostRecords::recordNameB(uint16_t number) const {
  auto it = namesB_.find(number);
  return it == namesB_.end() ? std::string() : it->second;
}

void HostRecords::readRecordA(uint16_t number, uint8_t* buffer) const {
  // The span takes the size on faith: `buffer` must hold kRecordASize bytes, all of which are
  // overwritten.
  std::span<uint8_t> bytes(buffer, lightbar::kRecordASize);
  std::fill(bytes.begin(), bytes.end(), 0);
  PutText(bytes, 0, 80, recordNameA(number));
}

void HostRecords::readRecordB(uint16_t number, uint8_t* buffer) const {
  std::span<uint8_t> bytes(buffer, lightbar::kRecordBSize);
  std::fill(bytes.begin(), bytes.end(), 0);
  // The number is stored even when no name belongs to it; the name starts at byte 4.
  WriteLE16(bytes, 0, number);
  PutText(bytes, 4, 80, recordNameB(number));
}

}  // namespace board
