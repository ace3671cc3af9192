/*
 * Builds event lines field by field, escapes their values, and writes them with a time stamp to
 * one descriptor per process. The descriptor, its path, the observer and the reopen flag are
 * shared state. A reopen request only sets the flag; the next write acts on it before its line
 * goes out.
 */
#include "board/log/event_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

namespace board {

namespace {

int logFd = STDERR_FILENO;
std::string logPath;
volatile std::sig_atomic_t reopenRequested = 0;
EventLog::Observer observer = nullptr;

// An empty value is not plain, so it is written as "" and stays visible as a value.
bool Plain(std::string_view value) {
  if (value.empty()) return false;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || c == '"' || c == '=' || c == '\\') return false;
  }
  return true;
}

}  // namespace

std::string LogValue(std::string_view value) {
  if (Plain(value)) return std::string(value);
  std::string out = "\"";
  for (const char c : value) {
    // Unsigned, so that a byte such as 0xE9 compares as 233 and prints as \xe9, not as a
    // sign-extended number.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

LogLine::LogLine(std::string_view event) : text_("event=" + LogValue(event)) {}

// Only the value is escaped: the key goes in as given, so it must hold no space, quote or equals
// sign.
LogLine& LogLine::add(std::string_view key, std::string_view value) {
  text_ += ' ';
  text_ += key;
  text_ += '=';
  text_ += LogValue(value);
  return *this;
}

LogLine& LogLine::add(std::string_view key, int64_t value) {
  return add(key, std::string_view(std::to_string(value)));
}

LogLine& LogLine::add(std::string_view key, uint64_t value) {
  return add(key, std::string_view(std::to_string(value)));
}

LogLine& LogLine::addSeconds(std::string_view key, double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds < 0 ? 0.0 : seconds);
  return add(key, std::string_view(text));
}

bool EventLog::Open(const std::string& path) {
  // Kept even when the open below fails, so that a later reopen tries this path.
  logPath = path;
  if (path.empty()) {
    logFd = STDERR_FILENO;
    return true;
  }
  // Opening never waits (a FIFO without a reader is an error, not a hang); writes do.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0640);
  if (fd < 0) return false;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The old file is closed only once the new one is open; until then a failure leaves the log
  // where it was.
  if (logFd != STDERR_FILENO) ::close(logFd);
  logFd = fd;
  return true;
}

bool EventLog::Reopen() {
  // Cleared before opening, so that a request arriving meanwhile is kept for the next line.
  reopenRequested = 0;
  if (logPath.empty()) return true;
  return Open(logPath);
}

void EventLog::RequestReopen() {
  reopenRequested = 1;
}

void EventLog::Observe(Observer told) {
  observer = told;
}

// The line with the time it is written, UTC to the second, last: `time=2026-01-31T23:59:59Z`.
std::string Stamped(const LogLine& line) {
  std::string text = line.text();
  const time_t now = time(nullptr);
  tm utc = {};
  gmtime_r(&now, &utc);
  char stamp[40];
  std::strftime(stamp, sizeof stamp, " time=%Y-%m-%dT%H:%M:%SZ", &utc);
  // The text ends in its line feed, so the stamp goes in just before it.
  text.insert(text.size() - 1, stamp);
  return text;
}

void EventLog::Write(const LogLine& line) {
  if (reopenRequested) Reopen();
  const std::string text = Stamped(line);
  // The observer gets the line without its line feed, and before the write, so it sees the line
  // even if writing fails.
  if (observer) observer(std::string_view(text).substr(0, text.size() - 1));
  size_t done = 0;
  // A short write goes on from where it stopped and an interrupted one is retried; any other
  // failure drops the rest of the line.
  while (done < text.size()) {
    const ssize_t n = ::write(logFd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace board
