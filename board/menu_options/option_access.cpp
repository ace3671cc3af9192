/*
 * Answers whether a menu item is open to a caller by wrapping the profile and the local time in an
 * object whose methods supply the facts that the module's shared access rule asks for.
 */
#include "board/menu_options/option_access.h"

#include <ctime>

#include "module/contract/access_rule.h"

namespace board {

namespace {

// The caller's profile and the host's clock in local time, as the access test asks for them.
class ProfileCaller {
 public:
  // The time is broken down once, so every check of one test sees the same moment. The C library
  // counts years from 1900 and months from 0, hence the additions: tm_year 100 with tm_mon 0
  // becomes year 2000, month 1.
  ProfileCaller(const CallerProfile& caller, int64_t nowSeconds) : caller_(caller) {
    const std::time_t t = static_cast<std::time_t>(nowSeconds);
    std::tm local = {};
    localtime_r(&t, &local);
    now_.year = local.tm_year + 1900;
    now_.month = local.tm_mon + 1;
    now_.day = local.tm_mday;
    now_.hour = local.tm_hour;
    now_.minute = local.tm_min;
    now_.second = local.tm_sec;
    now_.weekday = local.tm_wday;
  }
  uint16_t level() const { return caller_.level; }
  uint32_t accessFlags() const { return caller_.accessFlags; }
  int age() const {
    return lightbar::WholeYearsSince(caller_.birth.year, caller_.birth.month, caller_.birth.day,
                                     now_.year, now_.month, now_.day);
  }
  uint8_t sex() const { return caller_.sex; }
  uint16_t valueA() const { return caller_.valueA; }
  uint16_t valueB() const { return caller_.valueB; }
  const lightbar::CalendarTime& localTime() const { return now_; }
  uint16_t node() const { return caller_.node; }
  uint32_t speed() const { return caller_.speed; }

 private:
  // Held by reference, so the profile must outlive this object.
  const CallerProfile& caller_;
  lightbar::CalendarTime now_;
};

}  // namespace

bool IsOptionOffered(const lightbar::ItemAccess& access, const CallerProfile& caller,
                     int64_t nowSeconds) {
  ProfileCaller facts(caller, nowSeconds);
  return lightbar::IsAccessGranted(access, facts);
}

}  // namespace board
