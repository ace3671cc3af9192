#include "module/host/host.h"
#include "module/host/host_data.h"
#include "module/menu/menu_data.h"

namespace lightbar {

namespace {
// The table holds a bit for nodes 1 to 800; a node outside it cannot have been barred there.
bool IsNodeBarred(std::span<const uint8_t, ItemAccess::kBarredNodesSize> barredNodes,
                  uint16_t node) {
  const int k = node - 1;
  if (k < 0 || k >= static_cast<int>(8 * barredNodes.size())) return false;
  return (barredNodes[static_cast<size_t>(k / 8)] >> (k % 8)) & 1;
}
}  // namespace

int AgeInYears(HostDateValue birth) {
  const HostDateValue today = HostDate();
  int age = today.year - birth.year;
  if (birth.month > today.month || (birth.month == today.month && birth.day > today.day)) --age;
  return age;
}

bool IsInTimeFrame(int64_t time, std::span<const uint8_t, ItemAccess::kTimeFrameSize> timeFrame) {
  const CalendarTime local = HostLocalTime(time);
  if (local.weekday < 0 || local.weekday > 6 || local.hour < 0 || local.hour > 23) return false;
  const int row = (local.weekday + 6) % 7;  // Monday first
  const int byte = row * 6 + local.hour / 4;
  const int bit = (local.hour % 4) * 2 + (local.minute >= 30 ? 1 : 0);
  return (timeFrame[static_cast<size_t>(byte)] >> bit) & 1;
}

// The seven conditions in order; each host value is asked only when the tests before it passed.
bool IsItemAccessible(const ItemAccess& access) {
  const UserRecord user = HostUserRecord();
  const uint16_t level = user.level();
  if (access.minLevel() != 0 && level < access.minLevel()) return false;
  if (access.maxLevel() != 0 && level > access.maxLevel()) return false;

  const uint32_t flags = user.accessFlags();
  if ((flags & access.requiredFlags()) != access.requiredFlags()) return false;
  if ((flags & access.forbiddenFlags()) != 0) return false;

  const int age = AgeInYears(user.birthDate());
  if (age < access.minAge()) return false;
  if (access.maxAge() != 0 && age > access.maxAge()) return false;

  if (access.sex() != 0 && access.sex() != user.sex()) return false;

  if (HostValueA() < access.minValueA()) return false;
  if (HostValueB() < access.minValueB()) return false;
  if (!IsInTimeFrame(HostTime(), access.timeFrame())) return false;

  if (IsNodeBarred(access.barredNodes(), HostNodeNumber())) return false;

  const uint32_t speed = HostConnectionSpeed();
  if (speed != 0 && speed < access.minSpeed()) return false;
  if (access.maxSpeed() != 0 && speed > access.maxSpeed()) return false;
  return true;
}

}  // namespace lightbar
