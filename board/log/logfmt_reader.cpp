/*
 * Parses log lines back into ordered key and value pairs, and splits a list of counted reasons. A
 * line is read left to right, each value either quoted or running to the next space, and one
 * malformed field rejects the whole line. Lookups then scan the pairs in order.
 */
#include "board/log/logfmt_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace board {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::vector<std::pair<std::string, uint64_t>> SummedReasons(std::string_view reasons) {
  std::vector<std::pair<std::string, uint64_t>> out;
  size_t start = 0;
  while (start < reasons.size()) {
    // Without another comma, npos is cut to the length, so the last item ends with the text.
    const size_t end = std::min(reasons.find(',', start), reasons.size());
    const std::string_view item = reasons.substr(start, end - start);
    // The last colon splits the item, so "a:b:4" gives "a:b" with 4; an item with no colon or no
    // number after it is skipped.
    const size_t colon = item.rfind(':');
    uint64_t count = 0;
    if (colon != std::string_view::npos &&
        std::from_chars(item.data() + colon + 1, item.data() + item.size(), count).ec ==
            std::errc())
      out.emplace_back(std::string(item.substr(0, colon)), count);
    start = end + 1;
  }
  return out;
}

// With a repeated key the first value wins; has() tells an empty value from a missing key.
std::string LogFields::get(std::string_view key) const {
  for (const auto& [name, value] : fields)
    if (name == key) return value;
  return {};
}

bool LogFields::has(std::string_view key) const {
  for (const auto& [name, value] : fields)
    if (name == key) return true;
  return false;
}

std::optional<LogFields> ReadLogLine(std::string_view line) {
  LogFields out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    const size_t equals = line.find('=', i);
    if (equals == std::string_view::npos) return std::nullopt;
    std::string key(line.substr(i, equals - i));
    // A bare word is caught here: in "event=x junk b=1" the second key would be "junk b", which
    // holds a space.
    if (key.empty() || key.find(' ') != std::string::npos) return std::nullopt;
    i = equals + 1;
    std::string value;
    if (i < line.size() && line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c != '\\' || i >= line.size()) {
          value += c;
          continue;
        }
        const char next = line[i++];
        // Two hex digits must follow within the line: \x0a gives 0 * 16 + 10, a line feed.
        // Otherwise the backslash is dropped and the x kept.
        if (next == 'x' && i + 1 < line.size() + 1 && i + 2 <= line.size() &&
            HexDigit(line[i]) >= 0 && HexDigit(line[i + 1]) >= 0) {
          value += static_cast<char>(HexDigit(line[i]) * 16 + HexDigit(line[i + 1]));
          i += 2;
        } else {
          value += next;
        }
      }
      if (!closed) return std::nullopt;
    } else {
      const size_t end = line.find(' ', i);
      value =
          std::string(line.substr(i, end == std::string_view::npos ? line.size() - i : end - i));
      i = end == std::string_view::npos ? line.size() : end;
    }
    out.fields.emplace_back(std::move(key), std::move(value));
  }
  if (out.fields.empty() || out.fields.front().first != "event") return std::nullopt;
  return out;
}

}  // namespace board
