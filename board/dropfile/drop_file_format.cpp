// The three drop file formats, line by line, both ways.
#include <charconv>
#include <string>
#include <vector>

#include "board/dropfile/drop_file.h"

namespace board {

namespace {

// ---- writing ----

// One line of text: no control byte (a CR or LF would move every later field), no more than a
// line may hold.
std::string Text(const char* what, const std::string& value) {
  // A value of exactly 255 bytes passes and one of 256 throws. The message names the field by
  // `what` and leaves the value itself out.
  if (value.size() > kMaxDropLineBytes)
    throw DropFileError(std::string("the ") + what + " is longer than " +
                        std::to_string(kMaxDropLineBytes) + " bytes");
  for (const char c : value) {
    // Where char is signed, a byte such as 0x82 is negative and would pass for less than 0x20.
    // Without the cast, accented letters of a DOS character set would be refused.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F)
      throw DropFileError(std::string("the ") + what + " has a control byte");
  }
  return value;
}

// Ends each line with CR LF, the last one too. An empty string still makes a line, so the fields
// after it keep their numbers. Nothing is checked here: free text has to go through Text first.
std::string Lines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// "John Smith" as DORINFO1.DEF's two lines: the first word, and the rest.
std::pair<std::string, std::string> SplitName(const std::string& name) {
  const size_t space = name.find(' ');
  if (space == std::string::npos) return {name, ""};
  // Skips a run of spaces between the words: "John  van Dyke" gives "John" and "van Dyke". A name
  // that ends in the space, "John ", gives "John" and an empty second line.
  const size_t rest = name.find_first_not_of(' ', space);
  return {name.substr(0, space), rest == std::string::npos ? "" : name.substr(rest)};
}

// The port as "COM1:" for DOOR.SYS or "COM1" for DORINFO1.DEF, as `colon` says. `format` only
// serves the error message.
std::string ComPort(const DropInfo& info, const char* format, bool colon) {
  // A descriptor written as a port number would send the door to a serial port that has nothing to
  // do with the caller.
  if (info.commType == CommType::Telnet)
    throw DropFileError(std::string(format) + " has no socket handle: a telnet door needs " +
                        "DOOR32.SYS");
  // A local caller is COM0 whatever `handle` holds, and both readers turn port 0 back into
  // CommType::Local.
  const int port = info.commType == CommType::Local ? 0 : info.handle;
  return "COM" + std::to_string(port) + (colon ? ":" : "");
}

// Avatar and Max have no word of their own here and go out as "GR", so they come back as Ansi when
// the file is read.
const char* DoorSysGraphics(Emulation emulation) {
  switch (emulation) {
    case Emulation::Ascii:
      return "NG";
    case Emulation::Rip:
      return "RIP";
    default:
      return "GR";
  }
}

// DORINFO1.DEF's graphics line: 0 ASCII, 1 ANSI, 2 Avatar.
int DorinfoGraphics(Emulation emulation) {
  // Rip and Max fall to 1, the ANSI number, and are read back as Ansi.
  switch (emulation) {
    case Emulation::Ascii:
      return 0;
    case Emulation::Avatar:
      return 2;
    default:
      return 1;
  }
}

// The order of the entries is the format: ParseDoor32 finds each field by its line number alone.
// The two enums are written as their own values, so renumbering an enumerator changes the file.
std::string FormatDoor32(const DropInfo& info) {
  return Lines({std::to_string(static_cast<int>(info.commType)), std::to_string(info.handle),
                std::to_string(info.baud), Text("board name", info.boardName),
                std::to_string(info.userRecord), Text("real name", info.realName),
                Text("alias", info.alias), std::to_string(info.level),
                std::to_string(info.minutesLeft), std::to_string(static_cast<int>(info.emulation)),
                std::to_string(info.node)});
}

std::string FormatDoorSys(const DropInfo& info) {
  const std::string baud = std::to_string(info.baud);
  std::string dir = Text("directory", info.directory.empty() ? "" : info.directory);
  // "/bbs/node1" becomes "/bbs/node1/", so a file name can be put straight after it. An empty
  // directory stays empty, as a lone "/" would name the root.
  if (!dir.empty() && dir.back() != '/') dir += '/';
  const std::string callDate = Text("call date", info.callDate);
  const std::string callTime = Text("call time", info.callTime);
  return Lines({ComPort(info, "DOOR.SYS", true),  // 1 port
                baud,                             // 2 speed
                "8",                              // 3 data bits
                std::to_string(info.node),        // 4 node
                baud,                             // 5 locked speed
                "Y",
                "N",
                "Y",
                "Y",                               // 6-9 screen, printer, page bell, alarm
                Text("real name", info.realName),  // 10
                Text("location", info.location),   // 11
                "",
                "",                                     // 12-13 phones
                "",                                     // 14 password: never handed to a door
                std::to_string(info.level),             // 15
                "1",                                    // 16 calls
                callDate,                               // 17 last call
                std::to_string(info.minutesLeft * 60),  // 18 seconds left
                std::to_string(info.minutesLeft),       // 19 minutes left
                DoorSysGraphics(info.emulation),        // 20
                std::to_string(info.screenRows),        // 21 page length
                "N",
                "",
                "",                               // 22-24 expert, conferences
                "12/31/99",                       // 25 expiry
                std::to_string(info.userRecord),  // 26
                "Z",
                "0",
                "0",
                "0",
                "9999",                              // 27-31 protocol, transfers
                Text("birth date", info.birthDate),  // 32
                dir,
                dir,                                 // 33-34 main and gen directories
                Text("sysop name", info.sysopName),  // 35
                Text("alias", info.alias),           // 36
                "00:00",
                "Y",
                "N",
                "Y",
                "7",
                "0",       // 37-42 event, error-free, ..., credits
                callDate,  // 43 last new-files scan
                callTime,
                callTime,  // 44-45 this call, last call
                "9999",
                "0",
                "0",
                "0",
                "",
                "0",
                "0"});  // 46-52
}

std::string FormatDorinfo(const DropInfo& info) {
  // The whole name is checked before it is split, so both halves are covered and an error speaks
  // of the name, not of a half.
  const auto [sysopFirst, sysopLast] = SplitName(Text("sysop name", info.sysopName));
  const auto [userFirst, userLast] = SplitName(Text("real name", info.realName));
  // Alias, user record, node and screen rows have no line in this format and are lost.
  // ParseDorinfo fills the alias from the real name and leaves the others at their defaults.
  return Lines({Text("board name", info.boardName), sysopFirst, sysopLast,
                ComPort(info, "DORINFO1.DEF", false), std::to_string(info.baud) + " BAUD,N,8,1",
                "0", userFirst, userLast, Text("location", info.location),
                std::to_string(DorinfoGraphics(info.emulation)), std::to_string(info.level),
                std::to_string(info.minutesLeft), "-1"});
}

// ---- reading ----

// The file's lines without their CR LF (or LF), a DOS end mark left off; checked for caps and
// control bytes.
std::vector<std::string> SplitLines(const char* format, std::string_view bytes) {
  // Comes before the splitting, so an oversized input is refused without a line of it being
  // copied. Exactly 16384 bytes still pass.
  if (bytes.size() > kMaxDropFileBytes)
    throw DropFileError(std::string(format) + ": larger than " + std::to_string(kMaxDropFileBytes) +
                        " bytes, no drop file");
  // Everything from the first 0x1A on is dropped, padding included. This has to come before the
  // check of the lines, which would refuse the mark as a control byte.
  const size_t mark = bytes.find('\x1A');
  if (mark != std::string_view::npos) bytes = bytes.substr(0, mark);
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    // Without a further LF, `end` is npos and the rest of the bytes is the last line. A closing LF
    // leaves nothing behind it and adds no empty line: "a\r\nb\r\n" and "a\r\nb" both give two
    // lines.
    const size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    // Only one CR is taken off. A second one, or a CR inside the line, is refused below as a
    // control byte.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string where =
        std::string(format) + " line " + std::to_string(lines.size() + 1) + ": ";
    if (line.size() > kMaxDropLineBytes)
      throw DropFileError(where + "longer than " + std::to_string(kMaxDropLineBytes) + " bytes");
    for (const char c : line) {
      // Unsigned for the same reason as in Text: bytes from 0x80 up are letters here, not control
      // bytes. A tab is refused.
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F) throw DropFileError(where + "a control byte");
    }
    lines.emplace_back(line);
  }
  return lines;
}

// Takes off spaces alone, as SplitLines has already refused tabs. For "  GR " the first letter is
// at 2 and the last at 3, so two characters from 2 are kept. A line of nothing but spaces becomes
// empty.
std::string Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  const size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// The lines of one file, with the readers of their fields.
class Fields {
 public:
  // `format` is kept as a pointer, so it must outlive the object; the parsers pass string
  // literals. `needed` is the highest line number they may ask for without a check of their own.
  Fields(const char* format, std::vector<std::string> lines, size_t needed)
      : format_(format), lines_(std::move(lines)) {
    // The one length check: text() indexes the lines unchecked and relies on it. Lines beyond
    // `needed` are accepted and ignored.
    if (lines_.size() < needed)
      throw DropFileError(std::string(format_) + ": " + std::to_string(lines_.size()) +
                          " lines, too short (the format has " + std::to_string(needed) + ")");
  }
  // Line `number` (from 1), trimmed.
  std::string text(size_t number) const { return Trim(lines_[number - 1]); }
  // Line `number` as a whole number from `low` to `high`.
  int64_t number(size_t number, const char* what, int64_t low, int64_t high) const {
    // The line is trimmed because from_chars skips no leading blanks. It takes a minus sign but no
    // plus sign.
    const std::string line = text(number);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    // The number has to fill the line: "12x" stops at the x and is refused. So is a value too
    // large for int64_t, which sets `error`.
    if (line.empty() || error != std::errc() || end != line.data() + line.size())
      fail(number, std::string("the ") + what + " \"" + line + "\" is no number");
    // Both ends are allowed. The callers cast the result to narrower types and enums without
    // another look, so the bounds they pass must fit the target.
    if (value < low || value > high)
      fail(number, std::string("the ") + what + " " + line + " is not from " + std::to_string(low) +
                       " to " + std::to_string(high));
    return value;
  }
  // Line `number` as "COMn" (with a colon when `colon`): the port n.
  int port(size_t number, bool colon) const {
    std::string line = text(number);
    // The colon is optional on reading, so "COM1" passes too. When `colon` is false, "COM1:" keeps
    // its colon and fails as trailing text.
    if (colon && !line.empty() && line.back() == ':') line.pop_back();
    // Four characters are the shortest form, "COM" and one digit. Capitals are required.
    if (line.size() < 4 || line.compare(0, 3, "COM") != 0)
      fail(number, "\"" + text(number) + "\" is no COM port");
    int value = 0;
    // Reads from behind "COM", so "COM12" gives 12. "COM-1" parses as -1 and is caught by the test
    // for negative values.
    const auto [end, error] = std::from_chars(line.data() + 3, line.data() + line.size(), value);
    if (error != std::errc() || end != line.data() + line.size() || value < 0 || value > 255)
      fail(number, "\"" + text(number) + "\" is no COM port");
    return value;
  }
  // Being noreturn, it can end a function that returns a value, as in DoorSysEmulation.
  [[noreturn]] void fail(size_t number, const std::string& why) const {
    throw DropFileError(std::string(format_) + " line " + std::to_string(number) + ": " + why);
  }

 private:
  const char* format_;
  std::vector<std::string> lines_;
};

// The upper bounds the readers accept. They all fit in uint32_t, which the parsers' casts depend
// on.
constexpr int64_t kMaxLevel = 65535;
constexpr int64_t kMaxMinutes = 99999;
constexpr int64_t kMaxNode = 65535;
constexpr int64_t kMaxBaud = 1000000000;
constexpr int64_t kMaxRecord = 1000000000;

DropInfo ParseDoor32(std::string_view bytes) {
  const Fields f("DOOR32.SYS", SplitLines("DOOR32.SYS", bytes), 11);
  DropInfo info;
  // The bounds 0 and 2 are the enum's first and last values, so the cast always gives a named one.
  // A new CommType needs a new bound here.
  info.commType = static_cast<CommType>(f.number(1, "comm type", 0, 2));
  // -1: no handle to share (a board that runs its doors on stdio says so).
  info.handle = static_cast<int>(f.number(2, "handle", -1, INT32_MAX));
  info.baud = static_cast<uint32_t>(f.number(3, "baud rate", 0, kMaxBaud));
  info.boardName = f.text(4);
  info.userRecord = static_cast<uint32_t>(f.number(5, "user record", 0, kMaxRecord));
  info.realName = f.text(6);
  info.alias = f.text(7);
  info.level = static_cast<uint32_t>(f.number(8, "security level", 0, kMaxLevel));
  info.minutesLeft = static_cast<uint32_t>(f.number(9, "time left", 0, kMaxMinutes));
  // As with the comm type, 4 is the last enumerator, Max.
  info.emulation = static_cast<Emulation>(f.number(10, "emulation", 0, 4));
  info.node = static_cast<uint32_t>(f.number(11, "node", 0, kMaxNode));
  return info;
}

Emulation DoorSysEmulation(const Fields& f) {
  const std::string graphics = f.text(20);
  if (graphics == "GR") return Emulation::Ansi;
  // Both words mean plain text to the reader; the writer uses only "NG".
  if (graphics == "NG" || graphics == "7E") return Emulation::Ascii;
  if (graphics == "RIP") return Emulation::Rip;
  f.fail(20, "the graphics mode \"" + graphics + "\" is none of GR, NG, 7E, RIP");
}

DropInfo ParseDoorSys(std::string_view bytes) {
  const Fields f("DOOR.SYS", SplitLines("DOOR.SYS", bytes), 52);
  DropInfo info;
  const int port = f.port(1, true);
  // The format knows no sockets, so the result is never Telnet: "COM0:" is local and "COM1:" is
  // serial port 1.
  info.commType = port == 0 ? CommType::Local : CommType::Serial;
  info.handle = port;
  info.baud = static_cast<uint32_t>(f.number(2, "baud rate", 0, kMaxBaud));
  info.node = static_cast<uint32_t>(f.number(4, "node", 0, kMaxNode));
  info.realName = f.text(10);
  info.location = f.text(11);
  info.level = static_cast<uint32_t>(f.number(15, "security level", 0, kMaxLevel));
  info.callDate = f.text(17);
  info.minutesLeft = static_cast<uint32_t>(f.number(19, "time left", 0, kMaxMinutes));
  info.emulation = DoorSysEmulation(f);
  info.screenRows = static_cast<uint32_t>(f.number(21, "page length", 0, 255));
  info.userRecord = static_cast<uint32_t>(f.number(26, "user record", 0, kMaxRecord));
  info.birthDate = f.text(32);
  info.directory = f.text(33);
  info.sysopName = f.text(35);
  info.alias = f.text(36);
  info.callTime = f.text(44);
  return info;
}

// Puts together what SplitName took apart. With an empty last name no space is added, so "John"
// stays "John".
std::string JoinName(const std::string& first, const std::string& last) {
  return last.empty() ? first : first + " " + last;
}

DropInfo ParseDorinfo(std::string_view bytes) {
  // The thirteenth line (-1, a FOSSIL flag) is missing from many boards' files.
  const Fields f("DORINFO1.DEF", SplitLines("DORINFO1.DEF", bytes), 12);
  DropInfo info;
  info.boardName = f.text(1);
  info.sysopName = JoinName(f.text(2), f.text(3));
  const int port = f.port(4, false);
  info.commType = port == 0 ? CommType::Local : CommType::Serial;
  info.handle = port;
  const std::string speed = f.text(5);  // "38400 BAUD,N,8,1"
  // For "38400 BAUD,N,8,1" the first other character is at 5, which leaves "38400". A line of
  // digits alone gives npos, and the whole line is taken.
  const std::string digits = speed.substr(0, speed.find_first_not_of("0123456789"));
  uint32_t baud = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), baud);
  // `digits` is empty when the line starts with anything but a digit. A speed too large for
  // uint32_t sets `error`, and one that fits still has to keep to kMaxBaud.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      baud > kMaxBaud)
    f.fail(5, "\"" + speed + "\" does not start with a baud rate");
  info.baud = baud;
  info.realName = JoinName(f.text(7), f.text(8));
  // The format carries no alias, so the real name stands in and a door that greets by alias has
  // something to show.
  info.alias = info.realName;
  info.location = f.text(9);
  // The range check leaves 2 as the only value for the last branch below, Avatar.
  const int64_t graphics = f.number(10, "graphics mode", 0, 2);
  info.emulation =
      graphics == 0 ? Emulation::Ascii : (graphics == 1 ? Emulation::Ansi : Emulation::Avatar);
  info.level = static_cast<uint32_t>(f.number(11, "security level", 0, kMaxLevel));
  info.minutesLeft = static_cast<uint32_t>(f.number(12, "time left", 0, kMaxMinutes));
  return info;
}

}  // namespace

const char* DropFileName(DropKind kind) {
  switch (kind) {
    case DropKind::Door32:
      return "DOOR32.SYS";
    case DropKind::DoorSys:
      return "DOOR.SYS";
    case DropKind::Dorinfo:
      return "DORINFO1.DEF";
  }
  // Reached only by a value cast from outside the enum.
  return "";
}

std::optional<DropKind> DropKindFromName(std::string_view name) {
  std::string upper(name);
  // Changes ASCII letters only, so the locale has no say. The names from DropFileName are in
  // capitals, which is what makes the comparison below ignore case.
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const DropKind kind : {DropKind::Door32, DropKind::DoorSys, DropKind::Dorinfo})
    if (upper == DropFileName(kind)) return kind;
  return std::nullopt;
}

std::string FormatDropFile(DropKind kind, const DropInfo& info) {
  switch (kind) {
    case DropKind::Door32:
      return FormatDoor32(info);
    case DropKind::DoorSys:
      return FormatDoorSys(info);
    case DropKind::Dorinfo:
      return FormatDorinfo(info);
  }
  return "";
}

DropInfo ParseDropFile(DropKind kind, std::string_view bytes) {
  switch (kind) {
    case DropKind::Door32:
      return ParseDoor32(bytes);
    case DropKind::DoorSys:
      return ParseDoorSys(bytes);
    case DropKind::Dorinfo:
      return ParseDorinfo(bytes);
  }
  throw DropFileError("no such drop file kind");
}

DropKind DetectDropKind(std::string_view bytes) {
  // The kind is not known yet, so errors found here say "drop file". The caps and control bytes
  // are checked before any guess is made.
  const std::vector<std::string> lines = SplitLines("drop file", bytes);
  // Stricter than Fields::port: with `colon` the colon must be there, and without it "COM1:" is no
  // port. That difference helps to tell the two formats apart.
  const auto isPort = [](std::string line, bool colon) {
    line = Trim(line);
    if (colon) {
      if (line.empty() || line.back() != ':') return false;
      line.pop_back();
    }
    return line.size() > 3 && line.compare(0, 3, "COM") == 0 &&
           line.find_first_not_of("0123456789", 3) == std::string::npos;
  };
  // DOOR.SYS: "COMn:" and its 52 lines; DOOR32.SYS: a comm type and, unless a DORINFO1.DEF's
  // port and length say otherwise, its 11 lines; DORINFO1.DEF: "COMn" on line 4.
  const bool doorSysPort = !lines.empty() && isPort(lines[0], true);
  if (doorSysPort && lines.size() >= 52) return DropKind::DoorSys;
  const std::string first = lines.empty() ? "" : Trim(lines[0]);
  const bool commType = first.size() == 1 && first[0] >= '0' && first[0] <= '2';
  const bool dorinfoPort = lines.size() >= 4 && isPort(lines[3], false);
  if (commType && !(dorinfoPort && lines.size() >= 12)) return DropKind::Door32;
  if (dorinfoPort) return DropKind::Dorinfo;
  if (doorSysPort) return DropKind::DoorSys;  // a short one: its reader says so
  throw DropFileError("none of DOOR32.SYS, DOOR.SYS (\"COMn:\" on line 1) or DORINFO1.DEF");
}

}  // namespace board
