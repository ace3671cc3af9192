/*
 * Reads the screen's size, cursor and cells through far addresses on every call and keeps no copy,
 * so a mode change shows at once.
 */
#include "module/screen/local_screen.h"

namespace lightbar {

ScreenPos LocalScreen::cursor() const {
  const auto entry = static_cast<uint16_t>(2 * page());
  return {ReadFar8(cursorTable, entry) + 1,
          ReadFar8(cursorTable, static_cast<uint16_t>(entry + 1)) + 1};
}

int LocalScreen::cellIndex(int col, int row) const {
  const int c = cols();
  if (col < 1 || row < 1 || col > c || row > rows()) return -1;
  // On 80 columns, column 5 of row 2 is cell 84.
  return (row - 1) * c + (col - 1);
}

uint16_t LocalScreen::cell(int index) const {
  // Index 0x7FFF gives byte offset 0xFFFE, the segment's last word; 0x8000 would wrap to offset 0.
  if (index < 0 || index > 0x7FFF) return 0;
  return ReadFar16(video, static_cast<uint16_t>(2 * index));
}

void LocalScreen::setCell(int index, uint16_t value) const {
  if (index < 0 || index > 0x7FFF) return;
  WriteFar16(video, static_cast<uint16_t>(2 * index), value);
}

std::span<const uint8_t> LocalScreen::cells() const {
  const auto length = static_cast<uint32_t>(cols() * rows() * 2);
  const uint8_t* p = HostFarPointer(video.segment, video.offset, length);
  return p ? std::span<const uint8_t>(p, length) : std::span<const uint8_t>();
}

}  // namespace lightbar
