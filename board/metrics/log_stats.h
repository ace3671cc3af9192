// The board's figures over days, read from its log (lightbar stats): calls, unique users,
// failed logins, refusals by reason and door minutes per day (UTC, from each line's time=).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "board/log/logfmt_reader.h"

namespace board {

struct DayFigures {
  std::string day;  // YYYY-MM-DD
  int64_t calls = 0;
  std::set<std::string> users;
  int64_t failedLogins = 0;
  std::map<std::string, int64_t> refusals;  // by reason
  double doorMinutes = 0;
  int64_t refused() const;
};

class LogStats {
 public:
  // Counts one line of the log; lines without a time or of no figure are passed over.
  void add(const LogFields& line);
  // The `days` days that end on `lastDay` (YYYY-MM-DD), each with its figures (none: zero).
  std::vector<DayFigures> days(int count, const std::string& lastDay) const;
  int64_t untimed() const { return untimed_; }

 private:
  std::map<std::string, DayFigures> byDay_;
  int64_t untimed_ = 0;
};

// Today in the log's days (UTC, as its times are), YYYY-MM-DD.
std::string TodayUtc();

// The day `offset` days from `day` (YYYY-MM-DD); empty when `day` is no date.
std::string DayFrom(const std::string& day, int offset);

// The figures as a text table, with the totals over the days after it.
std::string StatsText(const std::vector<DayFigures>& days);

}  // namespace board
