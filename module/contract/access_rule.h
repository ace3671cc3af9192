// The access test of a menu option: its access block (ItemAccess) against the caller, the node,
// the line and the time. The module makes it when it builds its list of hotkeys; the host makes
// the same test to know what the menu on the screen offers.
#pragma once

#include <cstdint>
#include <span>

#include "module/contract/records.h"
#include "module/contract/slots.h"

namespace lightbar {

// Whole years from a birth date to `today` (years, months and days, counted alike in both).
int WholeYearsSince(int birthYear, int birthMonth, int birthDay, int year, int month, int day);

// The frame's bit of the half hour `local` falls in: a bit per half hour, seven rows of six
// bytes from Monday. A time outside the week and the day has no bit.
bool InAccessTimeFrame(std::span<const uint8_t, ItemAccess::kTimeFrameSize> frame,
                       const CalendarTime& local);

// The table holds a bit for nodes 1 to 800; a node outside it cannot have been barred there.
bool IsNodeBarred(std::span<const uint8_t, ItemAccess::kBarredNodesSize> barred, uint16_t node);

// Whether `caller` may take the option. The conditions in order; each of the caller's facts is
// asked only when the tests before it passed (a host pays for each). `caller` gives level(),
// accessFlags(), age(), sex(), valueA(), valueB(), localTime() (a CalendarTime), node() and
// speed() (0: at the local console).
template <typename Caller>
bool IsAccessGranted(const ItemAccess& access, Caller& caller) {
  const auto level = caller.level();
  if (access.minLevel() != 0 && level < access.minLevel()) return false;
  if (access.maxLevel() != 0 && level > access.maxLevel()) return false;

  const uint32_t flags = caller.accessFlags();
  if ((flags & access.requiredFlags()) != access.requiredFlags()) return false;
  if ((flags & access.forbiddenFlags()) != 0) return false;

  const int age = caller.age();
  if (age < access.minAge()) return false;
  if (access.maxAge() != 0 && age > access.maxAge()) return false;

  if (access.sex() != 0 && access.sex() != caller.sex()) return false;

  if (caller.valueA() < access.minValueA()) return false;
  if (caller.valueB() < access.minValueB()) return false;
  if (!InAccessTimeFrame(access.timeFrame(), caller.localTime())) return false;

  if (IsNodeBarred(access.barredNodes(), caller.node())) return false;

  const uint32_t speed = caller.speed();
  if (speed != 0 && speed < access.minSpeed()) return false;
  if (access.maxSpeed() != 0 && speed > access.maxSpeed()) return false;
  return true;
}

}  // namespace lightbar
