// The server's event log: one logfmt line (key=value ...) per event, on standard error or in a
// file. A value that is not a plain word is quoted, with quotes, backslashes and every control
// byte escaped, so that nothing a caller sends can add a field or a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace board {

// One event's line, built field by field: LogLine("connect").add("node", 3).add("peer", peer).
class LogLine {
 public:
  explicit LogLine(std::string_view event);
  LogLine& add(std::string_view key, std::string_view value);
  LogLine& add(std::string_view key, const char* value) {
    return add(key, std::string_view(value));
  }
  LogLine& add(std::string_view key, int64_t value);
  LogLine& add(std::string_view key, int value) { return add(key, static_cast<int64_t>(value)); }
  LogLine& add(std::string_view key, uint64_t value);
  // Seconds with one decimal.
  LogLine& addSeconds(std::string_view key, double seconds);
  // The line with its line feed.
  std::string text() const { return text_ + "\n"; }

 private:
  std::string text_;
};

// A logfmt value: as it stands when it is a plain word, otherwise in quotes, escaped.
std::string LogValue(std::string_view value);

// Where the lines go; one per process, shared by the server and (after fork) its nodes.
class EventLog {
 public:
  // Standard error, or the file at `path` (appended to; created 0640) when it is not empty.
  // False, with errno set, when the file cannot be opened.
  static bool Open(const std::string& path);
  // Opens the file again (after a rotation); standard error stays as it is.
  static bool Reopen();
  // Asks for a reopen before the next line: safe in a signal handler.
  static void RequestReopen();
  // Writes one whole line in one write, so that lines of several processes never mix; the
  // time it is written comes last (time=YYYY-MM-DDTHH:MM:SSZ, UTC).
  static void Write(const LogLine& line);
  // Who else is shown every line written (the board's figures); null: no one. Inherited by
  // forked processes.
  using Observer = void (*)(std::string_view text);
  static void Observe(Observer observer);
};

}  // namespace board
