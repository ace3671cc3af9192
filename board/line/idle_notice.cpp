/*
 * Builds the bytes that show an idle warning, either on one row of the caller's terminal or as a
 * line of its own, and the bytes that draw a row's cells from the screen; both row forms save the
 * cursor first and restore it last.
 */
#include "board/line/idle_notice.h"

#include <algorithm>

#include "board/console/encoding.h"

namespace board {

namespace {
// Split in two because a hex escape takes every hex digit after it: unsplit, the 7 would join the
// 1b.
constexpr char kSave[] =
    "\x1b"
    "7\x1b[s";  // both forms: a terminal knows one or the other
constexpr char kRestore[] =
    "\x1b[u\x1b"
    "8";
constexpr uint8_t kWarningColour = 0x4F;  // bright white on red
constexpr uint8_t kStandIn = ' ';
}  // namespace

std::string IdleWarningText(int64_t secondsLeft) {
  return "You have been idle: the call ends in " + std::to_string(secondsLeft) +
         " seconds unless you press a key.";
}

std::string IdleWarningOnRow(int row, int cols, int64_t secondsLeft) {
  std::string text = " " + IdleWarningText(secondsLeft) + " ";
  // The last column stays free so that the text cannot wrap: 80 columns take at most 79 bytes, one
  // or none take no text.
  text.resize(std::min(text.size(), static_cast<size_t>(std::max(cols - 1, 0))));
  return kSave + CursorMoveBytes(std::nullopt, {1, row}) +
         ColorBytes(std::nullopt, kWarningColour) + text + ColorBytes(std::nullopt, 0x07) +
         kRestore;
}

std::string IdleWarningLine(int64_t secondsLeft) {
  return "\r\n" + IdleWarningText(secondsLeft) + "\r\n";
}

std::string RowBytes(const pc::TextScreen& screen, int row, int count) {
  std::string out = kSave + CursorMoveBytes(std::nullopt, {1, row});
  // Empty until the first cell, whose colour is thus encoded with no earlier one assumed.
  std::optional<uint8_t> colour;
  for (int col = 1; col <= std::min(count, screen.cols()); ++col) {
    const uint8_t attribute = screen.attribute(col, row);
    out += ColorBytes(colour, attribute);
    colour = attribute;
    const uint8_t c = screen.character(col, row);
    out += static_cast<char>(ActsOnTerminal(c) ? kStandIn : c);
  }
  return out + kRestore;
}

}  // namespace board
