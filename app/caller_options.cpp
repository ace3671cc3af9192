/*
 * Turns command-line text into the settings of a board and its caller, and finds and loads the
 * module. The options are first bound to plain fields; once these are filled, by the parser or by
 * other code, boardSettings() checks and converts them and openModule() loads the file. A bad
 * value throws UsageError naming its option, while a module that cannot be loaded throws Failure,
 * so the two end with different exit statuses.
 */
#include "app/caller_options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <filesystem>

#include "app/menu_place.h"
#include "module/contract/host_records.h"

namespace app {

uint32_t ParseHex(const std::string& text, const char* option) {
  std::string digits = text;
  if (digits.starts_with("0x") || digits.starts_with("0X")) digits = digits.substr(2);
  // At most eight digits fit 32 bits, so the conversion below can neither overflow nor lose bits;
  // a bare "0x" is refused as empty. For example "0x2000" leaves "2000", which gives 8192.
  if (digits.empty() || digits.size() > 8 ||
      digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    throw UsageError(std::string(option) + ": '" + text + "' is not a hexadecimal number");
  return static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
}

namespace {

// The month must already be known to be 1 to 12, since it indexes the table; both callers test it
// earlier in the same condition. February has 29 days in 2000 but 28 in 1900, which divides by 100
// and not by 400.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

board::Date ParseDate(const std::string& text, const char* option) {
  board::Date date;
  // Catches anything after the day: "1970-01-01x" fills four fields instead of three and is
  // refused.
  char tail = 0;
  // A day the calendar has (no 31 April), in the years the user record can hold.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &date.year, &date.month, &date.day, &tail) != 3 ||
      date.month < 1 || date.month > 12 || date.year < 1900 || date.year > 2155 || date.day < 1 ||
      date.day > DaysInMonth(date.year, date.month))
    throw UsageError(std::string(option) + ": '" + text + "' is not a date YYYY-MM-DD");
  return date;
}

// Reads the text as strictly as ParseDate, then lets the C library apply the local time zone.
int64_t ParseLocalTime(const std::string& text) {
  std::tm local = {};
  char tail = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d%c", &year, &month, &day, &hour, &minute,
                  &tail) != 5 ||
      month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || year < 1970)
    throw UsageError("--now: '" + text + "' is not a time YYYY-MM-DD HH:MM");
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  // A negative value makes mktime work out whether daylight saving time applies on that date; 0
  // would claim standard time and shift summer times by the difference.
  local.tm_isdst = -1;
  const std::time_t t = std::mktime(&local);
  if (t == static_cast<std::time_t>(-1)) throw UsageError("--now: '" + text + "' is out of range");
  // Widened before multiplying, so the milliseconds are computed in 64 bits.
  return static_cast<int64_t>(t) * 1000;
}

// The parser keeps references to these fields, so the object must stay in place until parsing is
// over. Defaults shown in the help are captured here; change a field's default before this call,
// not after.
void CallerOptions::addTo(CLI::App& command) {
  command.add_option("--menus", menus, "the menu directory")->required();
  command
      .add_option("--menu", menu, "the menu's name (its files are NAME.PBM, NAME.ANS, NAME.GLM)")
      ->required();
  command.add_option("--arg", args, "an argument after the module's path; repeat for more");
  command.add_option("--speed", speed, "connection speed; 0 is a caller at the local console")
      ->capture_default_str();
  command.add_option("--settings", settings, "the user's settings flags, hexadecimal")
      ->capture_default_str();
  command.add_option("--level", level, "the user's level")->capture_default_str();
  command.add_option("--access-flags", accessFlags, "the user's access flags, hexadecimal")
      ->capture_default_str();
  command.add_option("--sex", sex, "the user's sex byte")
      ->check(CLI::Range(0, 255))
      ->capture_default_str();
  command.add_option("--birth", birth, "the user's birth date, YYYY-MM-DD")->capture_default_str();
  command.add_option("--node", node, "the node number")
      ->check(CLI::Range(1, 65535))
      ->capture_default_str();
  command.add_option("--value-a", valueA, "the host's value A")->capture_default_str();
  command.add_option("--value-b", valueB, "the host's value B")->capture_default_str();
  command.add_option("--name", name, "the caller's name")->capture_default_str();
  // The range of columns and rows is checked in boardSettings() rather than here, so that values
  // set without the parser, as door mode does, are held to it too.
  command.add_option("--cols", cols, "screen columns, 40 to 132")->capture_default_str();
  command.add_option("--rows", rows, "screen rows, 25 to 60")->capture_default_str();
  command.add_option("--module", module,
                     "the module file (default: lightbar.pex beside the program)");
}

// Checks run from the screen size to the menu and then the caller's values, and the first fault
// throws, so no partly filled settings are returned.
board::BoardSettings CallerOptions::boardSettings() const {
  if (cols < pc::kMinColumns || cols > pc::kMaxColumns)
    throw UsageError("--cols: " + std::to_string(cols) + " is outside 40..132");
  if (rows < pc::kMinRows || rows > pc::kMaxRows)
    throw UsageError("--rows: " + std::to_string(rows) + " is outside 25..60");
  const MenuPlace place = MenuPlaceFrom(menus, menu);
  RequireMenu(place);
  board::BoardSettings out;
  out.menuDirectory = place.directory;
  // A path as long as the field itself is refused too, which keeps one byte free.
  if (out.menuDirectory.size() >= lightbar::config_record::kMenuDirectorySize)
    throw UsageError("--menus: the path is longer than the host keeps (79 characters)");
  out.menuName = menu;
  out.cols = cols;
  out.rows = rows;
  auto& caller = out.caller;
  caller.name = name;
  caller.realName = realName;
  caller.speed = speed;
  caller.settingsFlags = ParseHex(settings, "--settings");
  caller.level = level;
  caller.accessFlags = ParseHex(accessFlags, "--access-flags");
  // The cast loses nothing from the command line, where --sex is limited to 0 to 255.
  caller.sex = static_cast<uint8_t>(sex);
  caller.birth = ParseDate(birth, "--birth");
  caller.node = node;
  caller.valueA = valueA;
  caller.valueB = valueB;
  return out;
}

std::string CallerOptions::modulePath() const {
  if (!module.empty()) return module;
  std::error_code error;
  // The link names the running program, so /opt/bin/lightbar gives /opt/bin/lightbar.pex whatever
  // the current directory is. If it cannot be read, the bare name is used, relative to the current
  // directory.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "lightbar.pex";
  return (self.parent_path() / "lightbar.pex").string();
}

std::unique_ptr<board::LoadedModule> CallerOptions::openModule() const {
  try {
    return board::LoadedModule::Open(modulePath());
  } catch (const board::LoadError& error) {
    throw Failure(error.what());
  }
}

}  // namespace app
