// The log's lines read back: key=value fields, a quoted value unescaped as LogValue wrote it
// (\" \\ \xHH). What the board's figures (serve --metrics, lightbar stats) count is read here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace board {

struct LogFields {
  std::vector<std::pair<std::string, std::string>> fields;
  // The value of `key`; empty when the line has none.
  std::string get(std::string_view key) const;
  bool has(std::string_view key) const;
};

// The reasons of an event=refused-summary line, "busy:3,banned:2", each with its count.
std::vector<std::pair<std::string, uint64_t>> SummedReasons(std::string_view reasons);

// The fields of one line (without its line feed); nullopt when it is no logfmt line of ours
// (no event= first, a quote left open).
std::optional<LogFields> ReadLogLine(std::string_view line);

}  // namespace board
