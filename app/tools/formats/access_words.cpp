/*
 * Turns the numbers and bit fields of an item's access record into one line of English.
 * AccessInWords collects a part for each condition that is set and joins them with semicolons; a
 * field of 0 adds nothing. The weekly time frame goes through two groupings: half hours into spans
 * within a day, then neighbouring days with the same spans into runs of days. Barred nodes are
 * gathered into runs in the same way.
 */
#include "app/tools/formats/access_words.h"

#include <array>
#include <cstdio>
#include <vector>

#include "app/tools/formats/json_source.h"
#include "app/tools/formats/menu_file.h"

namespace app::tools {

namespace {

constexpr const char* kDays[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// halfHour counts from midnight: 17 gives 08:30, and 48, the end of the day, gives 24:00.
std::string Clock(size_t halfHour) {
  char text[32];
  std::snprintf(text, sizeof text, "%02zu:%02zu", halfHour / 2, (halfHour % 2) * 30);
  return text;
}

// The open half hours of one day as "08:00-12:00 13:00-18:00", "all day" or "".
std::string DayInWords(const std::array<bool, 48>& open) {
  std::string out;
  size_t h = 0;
  while (h < open.size()) {
    if (!open[h]) {
      ++h;
      continue;
    }
    const size_t start = h;
    while (h < open.size() && open[h]) ++h;
    // h is now one past the run, so its clock time is the closing time: half hours 16 to 23 print
    // as 08:00-12:00.
    if (start == 0 && h == open.size()) return "all day";
    if (!out.empty()) out += ' ';
    out += Clock(start) + "-" + Clock(h);
  }
  return out;
}

// "Mon", "Mon-Fri" or "Mon,Wed": a run of days written short.
std::string DayRange(size_t first, size_t last) {
  if (first == last) return kDays[first];
  return std::string(kDays[first]) + (last == first + 1 ? "," : "-") + kDays[last];
}

// 0 means no limit on that side. The callers make sure that at least one limit is set; with both 0
// the text would be "at most 0".
std::string Range(const char* what, uint32_t min, uint32_t max) {
  const std::string name(what);
  if (min != 0 && max != 0) return name + " " + std::to_string(min) + " to " + std::to_string(max);
  if (min != 0) return name + " " + std::to_string(min) + " or more";
  return name + " at most " + std::to_string(max);
}

// Bit k, counted from the lowest bit of the first byte, bars node k + 1: a first byte of 0x0E with
// the rest 0 gives "not on nodes 2-4". Two neighbours are listed as "2, 3"; the dash is for three
// or more.
std::string NodeList(std::span<const uint8_t, lightbar::ItemAccess::kBarredNodesSize> barred) {
  std::vector<int> nodes;
  for (size_t k = 0; k < barred.size() * 8; ++k)
    if ((barred[k / 8] >> (k % 8)) & 1) nodes.push_back(static_cast<int>(k) + 1);
  if (nodes.empty()) return {};
  std::string out = nodes.size() == 1 ? "not on node " : "not on nodes ";
  for (size_t i = 0; i < nodes.size();) {
    size_t j = i;
    while (j + 1 < nodes.size() && nodes[j + 1] == nodes[j] + 1) ++j;
    if (i != 0) out += ", ";
    out += std::to_string(nodes[i]);
    if (j > i) out += (j == i + 1 ? ", " : "-") + std::to_string(nodes[j]);
    i = j + 1;
  }
  return out;
}

}  // namespace

std::string TimeFrameInWords(std::span<const uint8_t, lightbar::ItemAccess::kTimeFrameSize> frame) {
  if (AlwaysOpen(frame)) return {};
  std::array<std::string, 7> days;
  for (size_t day = 0; day < 7; ++day) {
    std::array<bool, 48> open = {};
    // Each day takes six bytes, Monday first, one bit for each half hour: Tuesday 08:30 is h 17,
    // so bit 1 of byte 8.
    for (size_t h = 0; h < open.size(); ++h) open[h] = (frame[day * 6 + h / 8] >> (h % 8)) & 1;
    days[day] = DayInWords(open);
  }
  std::string out;
  for (size_t day = 0; day < 7;) {
    size_t last = day;
    while (last + 1 < 7 && days[last + 1] == days[day]) ++last;
    // Closed days form runs like the others but are left out of the text. Runs end at Sunday, so
    // an equal Sunday and Monday are listed apart.
    if (!days[day].empty()) {
      if (!out.empty()) out += ", ";
      out += DayRange(day, last) + " " + days[day];
    }
    day = last + 1;
  }
  return out.empty() ? "never (no half hour of the week is open)" : out + " only";
}

std::string AccessInWords(const lightbar::ItemAccess& a) {
  std::vector<std::string> parts;
  if (a.minLevel() != 0 || a.maxLevel() != 0)
    parts.push_back(Range("level", a.minLevel(), a.maxLevel()));
  if (a.requiredFlags() != 0) parts.push_back("flags " + HexFlags(a.requiredFlags()) + " required");
  if (a.forbiddenFlags() != 0)
    parts.push_back("flags " + HexFlags(a.forbiddenFlags()) + " forbidden");
  if (a.minAge() != 0 || a.maxAge() != 0) parts.push_back(Range("age", a.minAge(), a.maxAge()));
  if (a.sex() != 0) parts.push_back("sex " + std::to_string(a.sex()) + " only");
  if (a.minValueA() != 0) parts.push_back("value A at least " + std::to_string(a.minValueA()));
  if (a.minValueB() != 0) parts.push_back("value B at least " + std::to_string(a.minValueB()));
  if (std::string time = TimeFrameInWords(a.timeFrame()); !time.empty()) parts.push_back(time);
  if (a.minSpeed() != 0)
    parts.push_back("speed " + std::to_string(a.minSpeed()) + " or more (or at the console)");
  if (a.maxSpeed() != 0) parts.push_back("speed at most " + std::to_string(a.maxSpeed()));
  if (std::string nodes = NodeList(a.barredNodes()); !nodes.empty()) parts.push_back(nodes);
  if (parts.empty()) return "anyone, any time";
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : "; ") + part;
  return out;
}

}  // namespace app::tools
