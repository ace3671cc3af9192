/*
 * Converts a highlight record between its first seven bytes and its fields.
 */
#include "module/contract/records.h"

namespace lightbar {

HighlightRecord HighlightRecord::FromBytes(std::span<const uint8_t, kSize> bytes) {
  HighlightRecord r;
  r.hotkey = bytes[kHotkey];
  r.colour = bytes[kColour];
  // The corners are signed, since a relative block may start left of or above its text: byte 0xFF
  // reads as -1, and toBytes turns -1 back into 0xFF.
  r.col1 = static_cast<int8_t>(bytes[kCol1]);
  r.row1 = static_cast<int8_t>(bytes[kRow1]);
  r.col2 = static_cast<int8_t>(bytes[kCol2]);
  r.row2 = static_cast<int8_t>(bytes[kRow2]);
  r.relative = bytes[kRelative];
  return r;
}

void HighlightRecord::toBytes(std::span<uint8_t, kSize> bytes) const {
  bytes[kHotkey] = hotkey;
  bytes[kColour] = colour;
  bytes[kCol1] = static_cast<uint8_t>(col1);
  bytes[kRow1] = static_cast<uint8_t>(row1);
  bytes[kCol2] = static_cast<uint8_t>(col2);
  bytes[kRow2] = static_cast<uint8_t>(row2);
  bytes[kRelative] = relative;
}

}  // namespace lightbar
