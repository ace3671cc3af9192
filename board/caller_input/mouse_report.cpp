/*
 * Decodes a finished key into a cell and a click flag. MouseReportOf checks the common prefix and
 * picks the decoder by the third byte; each decoder refuses malformed input instead of guessing a
 * cell.
 */
#include "board/caller_input/mouse_report.h"

#include <algorithm>

namespace board {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr int kMaxValue = 9999;
constexpr int kButtonBits = 0x03;  // 0 first, 1 middle, 2 second, 3 release (X10)
constexpr int kMotionOrWheel = 0x20 | 0x40;

bool IsClick(int button, bool press) {
  // The wheel needs its own mask: button 64 has low bits 0 and would pass as a left press. Shift
  // adds 4, which neither mask holds, so it still clicks.
  return press && (button & kButtonBits) == 0 && (button & kMotionOrWheel) == 0;
}

// ESC [ < b ; x ; y M|m
std::optional<MouseReport> Sgr(std::span<const uint8_t> bytes) {
  int values[3] = {0, 0, 0};
  int index = 0;
  bool digits = false;
  // Runs from after the "<" up to, but not including, the final byte.
  for (size_t at = 3; at + 1 < bytes.size(); ++at) {
    const uint8_t byte = bytes[at];
    if (byte >= '0' && byte <= '9') {
      // Clamping at each digit keeps a long run of digits from overflowing the int.
      values[index] = std::min(values[index] * 10 + (byte - '0'), kMaxValue);
      digits = true;
    } else if (byte == ';' && digits && index < 2) {
      ++index;
      digits = false;
    } else {
      return std::nullopt;
    }
  }
  const uint8_t final = bytes.back();
  // Exactly three numbers, none empty: "0;10;5" followed by M is column 10, row 5, a click; "0;10"
  // or "0;10;" is refused.
  if (index != 2 || !digits || (final != 'M' && final != 'm')) return std::nullopt;
  if (values[1] < 1 || values[2] < 1) return std::nullopt;
  return MouseReport{values[1], values[2], IsClick(values[0], final == 'M')};
}

// ESC [ M b x y, each 32 more than its value
std::optional<MouseReport> X10(std::span<const uint8_t> bytes) {
  // The button may be 0 (byte 32), but cells count from 1, so their bytes start at 33.
  if (bytes.size() != 6 || bytes[3] < 32 || bytes[4] < 33 || bytes[5] < 33) return std::nullopt;
  const int button = bytes[3] - 32;
  // X10 says a release without its button; a press is any other.
  return MouseReport{bytes[4] - 32, bytes[5] - 32, IsClick(button, (button & kButtonBits) != 3)};
}

}  // namespace

std::optional<MouseReport> MouseReportOf(const Key& key) {
  if (key.kind != Key::Kind::Sequence || key.capped) return std::nullopt;
  const std::span<const uint8_t> bytes = key.sent();
  // Six bytes is the whole X10 form; the check also makes the fixed indexes below valid.
  if (bytes.size() < 6 || bytes[0] != kEsc || bytes[1] != '[') return std::nullopt;
  if (bytes[2] == '<') return Sgr(bytes);
  if (bytes[2] == 'M') return X10(bytes);
  return std::nullopt;
}

}  // namespace board
