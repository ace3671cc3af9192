/*
 * Works out a caller's age and looks up single bits in the time-frame and barred-node tables; a
 * clear time bit or a set node bit refuses the option.
 */
#include "module/contract/access_rule.h"

namespace lightbar {

int WholeYearsSince(int birthYear, int birthMonth, int birthDay, int year, int month, int day) {
  int age = year - birthYear;
  if (birthMonth > month || (birthMonth == month && birthDay > day)) --age;
  return age;
}

bool InAccessTimeFrame(std::span<const uint8_t, ItemAccess::kTimeFrameSize> frame,
                       const CalendarTime& local) {
  if (local.weekday < 0 || local.weekday > 6 || local.hour < 0 || local.hour > 23) return false;
  const int row = (local.weekday + 6) % 7;  // Monday first
  // Sunday 23:30 gives row 6, byte 36 + 5 = 41, the last of 42, and bit 6 + 1 = 7.
  const int byte = row * 6 + local.hour / 4;
  const int bit = (local.hour % 4) * 2 + (local.minute >= 30 ? 1 : 0);
  return (frame[static_cast<size_t>(byte)] >> bit) & 1;
}

bool IsNodeBarred(std::span<const uint8_t, ItemAccess::kBarredNodesSize> barred, uint16_t node) {
  const int k = node - 1;
  if (k < 0 || k >= static_cast<int>(8 * barred.size())) return false;
  return (barred[static_cast<size_t>(k / 8)] >> (k % 8)) & 1;
}

}  // namespace lightbar
