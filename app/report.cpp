/*
 * Builds a JSON snapshot of the board after a call: the keys left in the buffer, the output bytes,
 * the screen, the cursor and the hook count, plus the logged calls on request. Every byte string
 * goes through BytesAsCodePoints first, because JSON text has to be valid UTF-8 and raw bytes from
 * 0x80 up are not.
 */
#include "app/report.h"

#include <cstdio>

namespace app {

std::string BytesAsCodePoints(std::span<const uint8_t> bytes) {
  std::string text;
  for (uint8_t b : bytes) {
    if (b < 0x80) {
      text += static_cast<char>(b);
    } else {
      // Values from 0x80 to 0xFF take two UTF-8 bytes: 0xB1 gives 0xC2 (0xC0 | 2) and 0xB1 (0x80 |
      // 0x31), which a reader decodes back to code point 0xB1.
      text += static_cast<char>(0xC0 | (b >> 6));
      text += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return text;
}

nlohmann::json CallReport(board::Board& board, const board::CallOutcome& outcome,
                          std::span<const uint8_t> output, bool withCalls) {
  using nlohmann::json;
  json report;
  const auto keys = board.machine().keyboard.contents();
  std::vector<uint8_t> keyboard;
  for (const auto& key : keys) keyboard.push_back(key.character);
  // The result is the last key in the buffer, so it is null when the call did not return or left
  // no key.
  if (outcome.returned && !keyboard.empty()) {
    const uint8_t last = keyboard.back();
    report["result"] = BytesAsCodePoints(std::span<const uint8_t>(&last, 1));
  } else {
    report["result"] = nullptr;
  }
  report["keyboard"] = BytesAsCodePoints(keyboard);
  report["ended"] = outcome.ended;
  report["output"] = BytesAsCodePoints(output);

  const pc::TextScreen& screen = board.machine().screen;
  json chars = json::array();
  json attrs = json::array();
  // Screen rows and columns count from 1, while the JSON arrays count from 0.
  for (int row = 1; row <= screen.rows(); ++row) {
    std::vector<uint8_t> line;
    std::string hex;
    for (int col = 1; col <= screen.cols(); ++col) {
      line.push_back(screen.character(col, row));
      // Two hex digits and the terminating NUL. Attribute 7 adds "07", so a row of 80 columns
      // yields 160 digits.
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02X", screen.attribute(col, row));
      hex += digits;
    }
    chars.push_back(BytesAsCodePoints(line));
    attrs.push_back(hex);
  }
  report["screen"] = {
      {"cols", screen.cols()}, {"rows", screen.rows()}, {"chars", chars}, {"attrs", attrs}};
  const auto cursor = screen.cursor();
  report["cursor"] = {cursor.col, cursor.row};
  report["hooks"] = board.hooks().count();
  if (withCalls) {
    json calls = json::array();
    for (const auto& call : board.log().calls()) {
      // An entry is a flat array with the name first and the arguments after it, integers as
      // numbers and the rest as text.
      json entry = json::array({call.name});
      for (const auto& arg : call.args) {
        if (std::holds_alternative<int>(arg)) {
          entry.push_back(std::get<int>(arg));
        } else {
          entry.push_back(BytesAsCodePoints(std::span<const uint8_t>(
              reinterpret_cast<const uint8_t*>(std::get<std::string>(arg).data()),
              std::get<std::string>(arg).size())));
        }
      }
      calls.push_back(entry);
    }
    report["calls"] = calls;
  }
  return report;
}

}  // namespace app
