// The doors file: parsed, checked door by door, and the command's substitutions.
#include "board/doors/doors_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

namespace board {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Turns the JSON doors file into checked DoorConfig values, and later a door's command into the
// arguments of one run. LoadDoorsFile reads the text and ParseDoorsFile hands each entry to
// ParseDoor, which finds the program and refuses unknown keys and placeholders. The first fault
// throws DoorsFileError, so no partly read file is returned. Checking and substitution share
// ForEachPlaceholder, so both see the same placeholders in an argument.
constexpr size_t kMaxArguments = 64;
constexpr size_t kMaxArgumentBytes = 4096;
constexpr int64_t kMaxDoorMinutes = 1440;

// DoorArguments needs a branch for each of these names; one added here alone would pass the check
// and reach the door unreplaced.
const std::set<std::string, std::less<>> kPlaceholders = {"dropfile", "dir", "node", "handle",
                                                          "user"};

// A message of the JSON library as one printable line.
std::string OneLine(std::string text) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 text
  // would turn into spaces.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return text;
}

// Being noreturn, it can end a function that returns a value, as in FindProgram.
[[noreturn]] void Fail(const std::string& door, const std::string& why) {
  throw DoorsFileError("door " + door + ": " + why);
}

// Calls `each(name, start, end)` for every "{name}" of `argument`, the braces at start and end.
template <typename Each>
void ForEachPlaceholder(const std::string& argument, Each each) {
  // "-N{node}" gives one call: "node", 2, 7. A '{' with no '}' after it ends the scan and stays
  // plain text.
  size_t at = 0;
  while ((at = argument.find('{', at)) != std::string::npos) {
    const size_t end = argument.find('}', at);
    if (end == std::string::npos) return;
    each(argument.substr(at + 1, end - at - 1), at, end);
    at = end + 1;
  }
}

// Directories can pass the X_OK test too, hence the check for a regular file; stat follows
// symbolic links.
bool IsExecutableFile(const fs::path& path) {
  struct stat status = {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// The program's absolute path: as given when it has a '/', else the first in `searchPath`.
std::string FindProgram(const std::string& door, const std::string& program,
                        std::string_view searchPath) {
  if (program.find('/') != std::string::npos) {
    // A relative path is resolved against the server's current directory now, so the result holds
    // whatever directory the door is started in.
    const fs::path path = fs::absolute(program);
    struct stat status = {};
    if (stat(path.c_str(), &status) != 0) Fail(door, "the program " + program + " is missing");
    if (!IsExecutableFile(path)) Fail(door, "the program " + program + " is no executable file");
    return path.string();
  }
  size_t start = 0;
  // With <=, an empty last entry counts too: "/bin:" tries /bin, then the current directory, which
  // is what an empty PATH entry means.
  while (start <= searchPath.size()) {
    size_t end = searchPath.find(':', start);
    if (end == std::string_view::npos) end = searchPath.size();
    const std::string dir(searchPath.substr(start, end - start));
    const fs::path path = fs::absolute(fs::path(dir.empty() ? "." : dir) / program);
    if (IsExecutableFile(path)) return path.string();
    start = end + 1;
  }
  Fail(door, "the program " + program + " is missing (not found in PATH)");
}

std::vector<std::string> ParseCommand(const std::string& door, const json& value,
                                      std::string_view searchPath) {
  if (!value.is_array() || value.empty())
    Fail(door, "\"command\" is not a list of the program and its arguments");
  if (value.size() > kMaxArguments)
    Fail(door, "\"command\" has more than " + std::to_string(kMaxArguments) + " arguments");
  std::vector<std::string> command;
  for (const json& item : value) {
    if (!item.is_string()) Fail(door, "\"command\" has an argument that is not a string");
    const std::string argument = item.get<std::string>();
    // A NUL would cut the argument short once it is passed on as a C string.
    if (argument.size() > kMaxArgumentBytes || argument.find('\0') != std::string::npos)
      Fail(door, "\"command\" has an argument over " + std::to_string(kMaxArgumentBytes) +
                     " bytes or with a NUL");
    ForEachPlaceholder(argument, [&](const std::string& name, size_t, size_t) {
      if (!kPlaceholders.contains(name))
        Fail(door, "\"command\" has {" + name +
                       "}, which is none of {dropfile} {dir} {node} {handle} {user}");
    });
    command.push_back(argument);
  }
  // The program is looked up at load time, when no run has values to put in. Any '{' is refused
  // here, even one without its '}'.
  if (command[0].find('{') != std::string::npos)
    Fail(door, "the program's name " + command[0] + " may not have a substitution");
  command[0] = FindProgram(door, command[0], searchPath);
  return command;
}

// The number must be written as an integer: the JSON library holds 2.0 as a float, so it is
// refused even though it is whole.
int64_t WholeNumber(const std::string& door, const json& value, const char* key, int64_t low,
                    int64_t high) {
  if (!value.is_number_integer() || value.get<int64_t>() < low || value.get<int64_t>() > high)
    Fail(door, std::string("\"") + key + "\" is not a whole number from " + std::to_string(low) +
                   " to " + std::to_string(high));
  return value.get<int64_t>();
}

DoorConfig ParseDoor(const std::string& name, const json& value, std::string_view searchPath) {
  if (!IsDoorName(name)) Fail(name, "the name is not 1 to 16 letters, digits, '_' or '-'");
  if (!value.is_object()) Fail(name, "not an object");
  DoorConfig door;
  door.name = name;
  // Keys may come in any order, and one left out keeps its DoorConfig default; checks that involve
  // two keys therefore wait until after the loop.
  for (const auto& [key, item] : value.items()) {
    if (key == "command") {
      door.command = ParseCommand(name, item, searchPath);
    } else if (key == "dropfile") {
      // A value that is not a string becomes an empty optional and so fails with the same message
      // as an unknown name.
      const auto kind =
          item.is_string() ? DropKindFromName(item.get<std::string>()) : std::optional<DropKind>();
      if (!kind)
        Fail(name, "\"dropfile\" " + OneLine(item.dump()) +
                       " is none of door32.sys, door.sys, dorinfo1.def");
      door.dropKind = *kind;
    } else if (key == "io") {
      // Comparing JSON of another type with a string is simply false, so a number or null ends in
      // the Fail below.
      if (item == "stdio") {
        door.io = DoorIo::Stdio;
      } else if (item == "socket") {
        door.io = DoorIo::Socket;
      } else {
        Fail(name, "\"io\" " + OneLine(item.dump()) + " is neither stdio nor socket");
      }
    } else if (key == "tty") {
      if (item == "login") {
        door.tty = DoorTty::Login;
      } else if (item == "raw") {
        door.tty = DoorTty::Raw;
      } else {
        Fail(name, "\"tty\" " + OneLine(item.dump()) + " is neither login nor raw");
      }
    } else if (key == "nodes") {
      door.nodes = static_cast<int>(WholeNumber(name, item, "nodes", 1, kMaxDoorNodes));
    } else if (key == "minutes") {
      if (!item.is_number() || item.get<double>() < 0 || item.get<double>() > kMaxDoorMinutes)
        Fail(name, "\"minutes\" is not a number from 0 to " + std::to_string(kMaxDoorMinutes));
      // Adding 0.5 before the cast rounds to the nearest millisecond: 0.33333 minutes is 19999.8
      // ms and becomes 20000.
      door.limitMs = static_cast<int64_t>(item.get<double>() * 60000.0 + 0.5);
    } else {
      Fail(name, "unknown key \"" + OneLine(key) + "\"");
    }
  }
  // ParseCommand refuses an empty list, so an empty command here means that the key was absent.
  if (door.command.empty()) Fail(name, "no \"command\"");
  // The default drop file is door32.sys, so a socket door that names none passes.
  if (door.io == DoorIo::Socket && door.dropKind != DropKind::Door32)
    Fail(name, std::string("io \"socket\" needs dropfile door32.sys (") +
                   DropFileName(door.dropKind) + " has no socket handle)");
  return door;
}

}  // namespace

std::vector<std::string> DoorsFileWarnings(const DoorsFile& doors) {
  std::vector<std::string> warnings;
  for (const auto& [name, door] : doors.doors) {
    // Starts at 1 because the program's own name is never read as an option; this also makes
    // command[i - 1] valid.
    for (size_t i = 1; i < door.command.size(); ++i) {
      const std::string& argument = door.command[i];
      if (argument == "--") break;  // what follows is no option
      // The value of a one-letter option before it ("-u", "{user}") is read as that value.
      const std::string& before = door.command[i - 1];
      // "-u" before "{user}" is passed over, but a long option such as "--name" is not, and the
      // argument after it is still reported.
      if (before.size() == 2 && before[0] == '-' && before[1] != '-') continue;
      for (const char* placeholder : {"{user}", "{handle}"}) {
        // Only the start of the argument matters: "-N{user}" gives no warning, as the caller's
        // name cannot supply the leading '-'.
        if (argument.rfind(placeholder, 0) != 0) continue;
        warnings.push_back("door " + name + ": argument " + std::to_string(i) + " begins with " +
                           placeholder + ", where a value that begins with '-' reads as an " +
                           "option: put \"--\" before it");
      }
    }
  }
  return warnings;
}

// The pointer is into the map, so it is good only as long as this DoorsFile keeps the entry.
const DoorConfig* DoorsFile::find(std::string_view name) const {
  const auto at = doors.find(std::string(name));
  return at == doors.end() ? nullptr : &at->second;
}

bool IsDoorName(std::string_view name) {
  if (name.empty() || name.size() > kMaxDoorNameBytes) return false;
  for (const char c : name) {
    // Neither '/' nor '.' is allowed, so the name stays one path component in NAME.1.lock and its
    // end is plain.
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

DoorsFile ParseDoorsFile(std::string_view text, std::string_view searchPath) {
  json root;
  try {
    root = json::parse(text);
  } catch (const json::exception& error) {
    throw DoorsFileError("not JSON: " + OneLine(error.what()));
  }
  // The order matters: contains() must come before root["doors"], which would add a null entry if
  // the key were absent.
  if (!root.is_object() || !root.contains("doors") || !root["doors"].is_object())
    throw DoorsFileError("no \"doors\" object");
  for (const auto& [key, item] : root.items())
    if (key != "doors") throw DoorsFileError("unknown key \"" + OneLine(key) + "\"");
  DoorsFile file;
  // OneLine turns control characters into spaces, which IsDoorName refuses; for an accepted door
  // the map key and door.name are therefore the same.
  for (const auto& [name, value] : root["doors"].items())
    file.doors.emplace(name, ParseDoor(OneLine(name), value, searchPath));
  return file;
}

DoorsFile LoadDoorsFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DoorsFileError(path.string() + ": cannot be read");
  // One byte over the limit, so that a file that is too large shows without being read whole:
  // 1048576 bytes pass, 1048577 do not.
  std::string text(kMaxDoorsFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kMaxDoorsFileBytes)
    throw DoorsFileError(path.string() + ": larger than " + std::to_string(kMaxDoorsFileBytes) +
                         " bytes");
  const char* searchPath = getenv("PATH");
  try {
    return ParseDoorsFile(text, searchPath ? searchPath : "/usr/local/bin:/usr/bin:/bin");
  } catch (const DoorsFileError& error) {
    // Thrown again with the path in front, as ParseDoorsFile knows only the text.
    throw DoorsFileError(path.string() + ": " + error.what());
  }
}

std::vector<std::string> DoorArguments(const DoorConfig& door, const DoorRun& run) {
  std::vector<std::string> arguments;
  for (const std::string& argument : door.command) {
    std::string out;
    size_t copied = 0;
    // `copied` is where the text not yet taken over begins. For "-N{node}" on node 3, "-N" is
    // added, then "3", and `copied` becomes 8, which leaves an empty tail: "-N3". The values go
    // into `out`, which is not scanned again, so a user called "{dir}" stays as written.
    ForEachPlaceholder(argument, [&](const std::string& name, size_t start, size_t end) {
      out += argument.substr(copied, start - copied);
      copied = end + 1;
      if (name == "dropfile")
        out += run.dropFile;
      else if (name == "dir")
        out += run.dir;
      else if (name == "node")
        out += std::to_string(run.node);
      else if (name == "handle")
        out += std::to_string(run.handle);
      else if (name == "user")
        out += run.user;
      else
        out += argument.substr(start, end - start + 1);
    });
    // The text after the last placeholder, or the whole argument when it has none.
    out += argument.substr(copied);
    arguments.push_back(out);
  }
  return arguments;
}

}  // namespace board
