#include "board/menu_options/option_access.h"

#include <ctime>

namespace board {

namespace {

std::tm LocalTime(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local = {};
  localtime_r(&t, &local);
  return local;
}

int AgeInYears(const Date& birth, const std::tm& today) {
  const int month = today.tm_mon + 1;
  int age = today.tm_year + 1900 - birth.year;
  if (birth.month > month || (birth.month == month && birth.day > today.tm_mday)) --age;
  return age;
}

// A bit per half hour, seven rows of six bytes from Monday.
bool InTimeFrame(std::span<const uint8_t, lightbar::ItemAccess::kTimeFrameSize> frame,
                 const std::tm& now) {
  const int row = (now.tm_wday + 6) % 7;
  const int byte = row * 6 + now.tm_hour / 4;
  const int bit = (now.tm_hour % 4) * 2 + (now.tm_min >= 30 ? 1 : 0);
  return (frame[static_cast<size_t>(byte)] >> bit) & 1;
}

// Nodes 1 to 800 have a bit; a node outside cannot have been barred.
bool NodeBarred(std::span<const uint8_t, lightbar::ItemAccess::kBarredNodesSize> barred,
                uint16_t node) {
  const int k = node - 1;
  if (k < 0 || k >= static_cast<int>(8 * barred.size())) return false;
  return (barred[static_cast<size_t>(k / 8)] >> (k % 8)) & 1;
}

}  // namespace

bool IsOptionOffered(const lightbar::ItemAccess& access, const CallerProfile& caller,
                     int64_t nowSeconds) {
  if (access.minLevel() != 0 && caller.level < access.minLevel()) return false;
  if (access.maxLevel() != 0 && caller.level > access.maxLevel()) return false;
  if ((caller.accessFlags & access.requiredFlags()) != access.requiredFlags()) return false;
  if ((caller.accessFlags & access.forbiddenFlags()) != 0) return false;
  const std::tm now = LocalTime(nowSeconds);
  const int age = AgeInYears(caller.birth, now);
  if (age < access.minAge()) return false;
  if (access.maxAge() != 0 && age > access.maxAge()) return false;
  if (access.sex() != 0 && access.sex() != caller.sex) return false;
  if (caller.valueA < access.minValueA() || caller.valueB < access.minValueB()) return false;
  if (!InTimeFrame(access.timeFrame(), now)) return false;
  if (NodeBarred(access.barredNodes(), caller.node)) return false;
  if (caller.speed != 0 && caller.speed < access.minSpeed()) return false;
  if (access.maxSpeed() != 0 && caller.speed > access.maxSpeed()) return false;
  return true;
}

}  // namespace board
