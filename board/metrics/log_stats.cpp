/*
 * Gathers log lines into figures per calendar day and prints a run of days as a table.
 * LogStats::add files a line under the date that starts its time and counts it by its event;
 * days() reads out a range, filling gaps with zeros, and StatsText formats that with totals.
 * DayFrom does the calendar arithmetic for days() and also serves add() as the test that a line
 * has a date.
 */
#include "board/metrics/log_stats.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace board {

namespace {

// A door's seconds as the log writes them, "12.5".
double Seconds(const std::string& text) {
  // from_chars leaves the value alone when it cannot parse, so an empty or unreadable text counts
  // as zero seconds.
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Right-aligns. The size test comes first because the unsigned subtraction would wrap for a longer
// text, which is kept whole and widens its row.
std::string Padded(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

int64_t DayFigures::refused() const {
  int64_t total = 0;
  for (const auto& [reason, count] : refusals) total += count;
  return total;
}

std::string TodayUtc() {
  const time_t now = time(nullptr);
  tm utc = {};
  gmtime_r(&now, &utc);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
  return text;
}

// The offset goes into the day of the month and timegm normalises the result: 2024-03-01 with -1
// becomes day 0 of March, which comes out as 2024-02-29.
std::string DayFrom(const std::string& day, int offset) {
  tm date = {};
  int year = 0, month = 0, dayOfMonth = 0;
  if (day.size() != 10 || std::sscanf(day.c_str(), "%4d-%2d-%2d", &year, &month, &dayOfMonth) != 3)
    return {};
  date.tm_year = year - 1900;
  date.tm_mon = month - 1;
  date.tm_mday = dayOfMonth + offset;
  date.tm_hour = 12;
  const time_t at = timegm(&date);
  tm normal = {};
  gmtime_r(&at, &normal);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &normal);
  return text;
}

void LogStats::add(const LogFields& line) {
  const std::string time = line.get("time");
  if (time.size() < 10 || DayFrom(time.substr(0, 10), 0).empty()) {
    ++untimed_;
    return;
  }
  // The first dated line creates the day, whatever its event; an event not listed below leaves the
  // figures as they were.
  DayFigures& day = byDay_[time.substr(0, 10)];
  day.day = time.substr(0, 10);
  const std::string event = line.get("event");
  if (event == "connect") {
    ++day.calls;
  } else if (event == "login") {
    day.users.insert(line.get("user"));
  } else if (event == "login-failed") {
    ++day.failedLogins;
  } else if (event == "refused") {
    ++day.refusals[line.get("reason")];
  } else if (event == "refused-summary") {
    // A summary line carries a count for each reason, where a plain "refused" line adds one.
    for (const auto& [reason, count] : SummedReasons(line.get("reasons")))
      day.refusals[reason] += static_cast<int64_t>(count);
  } else if (event == "door") {
    day.doorMinutes += Seconds(line.get("seconds")) / 60.0;
  }
}

std::vector<DayFigures> LogStats::days(int count, const std::string& lastDay) const {
  std::vector<DayFigures> out;
  // Oldest first: count 3 with last day 2024-05-10 gives 05-08, 05-09, 05-10.
  for (int i = count - 1; i >= 0; --i) {
    const std::string day = DayFrom(lastDay, -i);
    const auto it = byDay_.find(day);
    DayFigures figures = it == byDay_.end() ? DayFigures{} : it->second;
    figures.day = day;
    out.push_back(std::move(figures));
  }
  return out;
}

std::string StatsText(const std::vector<DayFigures>& days) {
  std::string out = "day         calls  users  failed logins  refused  door minutes\n";
  DayFigures total;
  for (const DayFigures& day : days) {
    char minutes[32];
    std::snprintf(minutes, sizeof minutes, "%.1f", day.doorMinutes);
    // The widths match the header's columns, each with the two spaces before its title, so change
    // both together.
    out += day.day + Padded(std::to_string(day.calls), 7) +
           Padded(std::to_string(day.users.size()), 7) +
           Padded(std::to_string(day.failedLogins), 15) + Padded(std::to_string(day.refused()), 9) +
           Padded(minutes, 14) + "\n";
    total.calls += day.calls;
    // A union, not a sum: a user seen on three days counts in three rows but once in the total.
    total.users.insert(day.users.begin(), day.users.end());
    total.failedLogins += day.failedLogins;
    for (const auto& [reason, count] : day.refusals) total.refusals[reason] += count;
    total.doorMinutes += day.doorMinutes;
  }
  char minutes[32];
  std::snprintf(minutes, sizeof minutes, "%.1f", total.doorMinutes);
  out += "\n" + std::to_string(days.size()) + " days: " + std::to_string(total.calls) + " calls, " +
         std::to_string(total.users.size()) + " unique users, " +
         std::to_string(total.failedLogins) + " failed logins, " + minutes + " door minutes\n";
  out += "refusals by reason:";
  if (total.refusals.empty()) out += " none";
  for (const auto& [reason, count] : total.refusals)
    out += " " + reason + " " + std::to_string(count);
  return out + "\n";
}

}  // namespace board
