/*
 * Decides whether the caller may use a menu item by putting the host's facts behind the getters
 * that the access rule takes. LoadMenuData asks this for each item with a hotkey of 0x20 or more,
 * and each question builds its own HostCaller.
 */
#include "module/contract/access_rule.h"
#include "module/host/host.h"
#include "module/host/host_data.h"
#include "module/menu/menu_data.h"

namespace lightbar {

namespace {

// The caller's facts as the host gives them, each asked when the access test needs it.
class HostCaller {
 public:
  // Fetched once, so level, flags, birth date and sex come from one record.
  HostCaller() : user_(HostUserRecord()) {}
  uint16_t level() const { return user_.level(); }
  uint32_t accessFlags() const { return user_.accessFlags(); }
  int age() const { return AgeInYears(user_.birthDate()); }
  uint8_t sex() const { return user_.sex(); }
  uint16_t valueA() const { return HostValueA(); }
  uint16_t valueB() const { return HostValueB(); }
  CalendarTime localTime() const { return HostLocalTime(HostTime()); }
  uint16_t node() const { return HostNodeNumber(); }
  uint32_t speed() const { return HostConnectionSpeed(); }

 private:
  UserRecord user_;
};

}  // namespace

int AgeInYears(HostDateValue birth) {
  // One read, so year, month and day belong to the same date even around midnight.
  const HostDateValue today = HostDate();
  return WholeYearsSince(birth.year, birth.month, birth.day, today.year, today.month, today.day);
}

bool IsInTimeFrame(int64_t time, std::span<const uint8_t, ItemAccess::kTimeFrameSize> timeFrame) {
  return InAccessTimeFrame(timeFrame, HostLocalTime(time));
}

bool IsItemAccessible(const ItemAccess& access) {
  HostCaller caller;
  return IsAccessGranted(access, caller);
}

}  // namespace lightbar
