// The cell side of the interpreter: erasing parts of the screen, and the graphic rendition.
#include "board/host_console/console.h"

#include <algorithm>

namespace board {

namespace {
constexpr uint8_t kColorBits = 0x07;
constexpr uint8_t kIntensity = 0x08;  // bold: bright foreground
constexpr uint8_t kBlink = 0x80;      // blink: bright background
// ANSI colour number to PC colour; the table is its own inverse.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

// Erasing fills with the current attribute, as ANSI.SYS does.
void AnsiInterpreter::erase(int fromIndex, int toIndex) {
  const int width = cols();
  const auto blank = static_cast<uint16_t>(attribute_ << 8 | ' ');
  for (int index = fromIndex; index <= toIndex; ++index)
    screen_.setCell(index % width + 1, index / width + 1, blank);
}

void AnsiInterpreter::eraseDisplay(int mode) {
  const pc::CursorPosition at = cursor();
  const int here = (at.row - 1) * cols() + (at.col - 1);
  const int last = cols() * rows() - 1;
  if (mode == 0) {
    erase(here, last);
  } else if (mode == 1) {
    erase(0, here);
  } else if (mode == 2) {
    erase(0, last);
    moveTo(1, 1);  // ANSI.SYS homes the cursor as well
    cellsKnown_ = true;
  }
}

void AnsiInterpreter::eraseLine(int mode) {
  const pc::CursorPosition at = cursor();
  const int start = (at.row - 1) * cols();
  const int here = start + at.col - 1;
  const int end = start + cols() - 1;
  if (mode == 0) {
    erase(here, end);
  } else if (mode == 1) {
    erase(start, here);
  } else if (mode == 2) {
    erase(start, end);
  }
}

void AnsiInterpreter::selectGraphics() {
  // A reset first puts every terminal in the same colour again.
  if (std::max(params_[0], 0) == 0) colourAgreed_ = true;
  for (size_t i = 0; i < paramCount(); ++i) {
    const int code = std::max(params_[i], 0);
    if (code == 0) {
      rendition_ = 0x07;
      reverse_ = false;
    } else if (code == 1) {
      rendition_ |= kIntensity;
    } else if (code == 5) {
      rendition_ |= kBlink;
    } else if (code == 7) {
      reverse_ = true;
    } else if (code == 22) {
      rendition_ &= static_cast<uint8_t>(~kIntensity);
    } else if (code == 25) {
      rendition_ &= static_cast<uint8_t>(~kBlink);
    } else if (code == 27) {
      reverse_ = false;
    } else if (code >= 30 && code <= 39 && code != 38) {
      const uint8_t color = code == 39 ? 7 : kAnsiToPc[code - 30];
      rendition_ = static_cast<uint8_t>((rendition_ & ~kColorBits) | color);
    } else if (code >= 40 && code <= 49 && code != 48) {
      const uint8_t color = code == 49 ? 0 : kAnsiToPc[code - 40];
      rendition_ = static_cast<uint8_t>((rendition_ & ~(kColorBits << 4)) | color << 4);
    }
  }
  // Reverse swaps the two colours; intensity stays with the foreground, blink with the background.
  attribute_ = reverse_ ? static_cast<uint8_t>((rendition_ & (kIntensity | kBlink)) |
                                               (rendition_ & kColorBits) << 4 |
                                               (rendition_ >> 4 & kColorBits))
                        : rendition_;
}

}  // namespace board
