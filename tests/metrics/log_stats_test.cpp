// lightbar stats: the figures per day from a log, as a table and a bar chart.
#include "board/metrics/log_stats.h"

#include <gtest/gtest.h>

#include <ctime>

#include "support/run_program.h"

namespace {

// A line that ReadLogLine cannot read is dropped here and never reaches the stats.
board::LogStats StatsOf(const std::vector<std::string>& lines) {
  board::LogStats stats;
  for (const std::string& line : lines)
    if (const auto fields = board::ReadLogLine(line)) stats.add(*fields);
  return stats;
}

// The first two events and the third lie one second apart across midnight, so they must land on
// different days.
TEST(LogStats, EachDayHasItsFigures) {
  const board::LogStats stats = StatsOf({
      "event=connect node=1 transport=telnet peer=a:1 time=2026-02-28T23:59:59Z",
      "event=login node=1 user=alice time=2026-02-28T23:59:59Z",
      "event=connect node=1 transport=ssh peer=a:2 time=2026-03-01T00:00:00Z",
      "event=login node=1 user=alice time=2026-03-01T00:00:01Z",
      "event=login node=2 user=bob time=2026-03-01T00:00:02Z",
      "event=login node=3 user=alice time=2026-03-01T00:00:03Z",
      "event=login-failed node=2 time=2026-03-01T00:00:04Z",
      "event=refused peer=a:3 reason=busy transport=telnet time=2026-03-01T01:00:00Z",
      "event=refused-summary address=a count=4 seconds=60.0 reasons=busy:1,banned:3 "
      "time=2026-03-01T01:01:00Z",
      "event=door node=1 door=LORD status=0 seconds=90.0 end=exit time=2026-03-01T02:00:00Z",
      "event=door node=1 door=LORD status=0 seconds=30.0 end=exit time=2026-03-01T03:00:00Z",
      "event=connect node=1 transport=telnet peer=a:1",  // written before the log had times
      "not a log line",
  });
  // Only the connect line without a time counts here; the line that is no log line does not.
  EXPECT_EQ(stats.untimed(), 1);
  // Three days ending with the given one, oldest first, so 2026-03-02 gets an entry although no
  // event falls on it.
  const auto days = stats.days(3, "2026-03-02");
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[0].day, "2026-02-28");
  EXPECT_EQ(days[0].calls, 1);
  EXPECT_EQ(days[1].day, "2026-03-01");
  EXPECT_EQ(days[1].calls, 1);
  // Alice logs in twice on this day and counts once, beside bob.
  EXPECT_EQ(days[1].users.size(), 2u);
  EXPECT_EQ(days[1].failedLogins, 1);
  // One busy from the single refusal and one from the summary, whose reasons busy:1 and banned:3
  // are added one by one.
  EXPECT_EQ(days[1].refusals.at("busy"), 2);
  EXPECT_EQ(days[1].refusals.at("banned"), 3);
  // 90 and 30 seconds make 120, which is 2.0 minutes.
  EXPECT_DOUBLE_EQ(days[1].doorMinutes, 2.0);
  EXPECT_EQ(days[2].calls, 0);  // a day without a line
  const std::string text = board::StatsText(days);
  // The refused column is the sum over the reasons: 2 busy and 3 banned give 5.
  EXPECT_NE(text.find("2026-03-01      1      2              1        5           2.0\n"),
            std::string::npos)
      << text;
  // Unique users are counted over the whole period: alice is there on both days, so the total is 2
  // and not the 1 + 2 of the daily figures.
  EXPECT_NE(text.find("3 days: 2 calls, 2 unique users, 1 failed logins, 2.0 door minutes"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("refusals by reason: banned 3 busy 2\n"), std::string::npos) << text;
  // Covers month ends, a leap year and a year's end. In the last row month 13 is January 2027, and
  // its day 45 is 31 days of January plus 14: 14 February.
  for (const auto& [from, offset, to] : std::vector<std::tuple<const char*, int, const char*>>{
           {"2026-03-01", -1, "2026-02-28"},
           {"2024-03-01", -1, "2024-02-29"},
           {"2026-12-31", 1, "2027-01-01"},
           {"2026-13-45", 0, "2027-02-14"},  // normalised, as the time functions do
       })
    EXPECT_EQ(board::DayFrom(from, offset), to) << from;
  // Text that is no date gives an empty string.
  EXPECT_EQ(board::DayFrom("nonsense", 0), "");
}

// Runs the program itself on a log dated today, since the command line names no end day for the
// three days it asks for.
TEST(StatsCommand, ReadsALogAndDrawsTheChart) {
  char today[16];
  const time_t now = time(nullptr);
  tm utc = {};
  // UTC, to match the Z at the end of the log's times.
  gmtime_r(&now, &utc);
  std::strftime(today, sizeof today, "%Y-%m-%d", &utc);
  test::TempDir dir;
  dir.write("serve.log",
            "event=connect node=1 transport=telnet peer=a:1 time=" + std::string(today) +
                "T00:00:00Z\nevent=login node=1 user=alice time=" + today + "T00:00:01Z\n");
  const auto result = test::RunLightbar(
      {"stats", "--log", dir.file("serve.log"), "--days", "3", "--png", dir.file("calls.png")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find(std::string(today) + "      1      1"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("3 days: 1 calls, 1 unique users"), std::string::npos) << result.out;
  const std::string png = dir.read("calls.png");
  // In a PNG the signature, the first chunk's length and type, and the image's width and height
  // fill the first 24 bytes, so a longer file has at least got past those.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // A log that cannot be found must end with status 1 and be named in the error output.
  const auto missing = test::RunLightbar({"stats", "--log", dir.file("none.log")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("none.log"), std::string::npos);
}

}  // namespace
