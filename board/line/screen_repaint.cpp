#include "board/line/screen_repaint.h"

#include "board/console/encoding.h"

namespace board {

namespace {
constexpr uint8_t kColorBits = 0x07;
constexpr uint8_t kBrightBits = 0x88;  // intensity and blink stay where they are under reverse
}  // namespace

std::string RepaintBytes(AnsiInterpreter& interpreter) {
  pc::TextScreen& screen = interpreter.screen();
  std::string bytes = "\x1b[0m\x1b[2J";
  std::optional<uint8_t> color;
  for (int row = 1; row <= screen.rows(); ++row) {
    bytes += CursorMoveBytes(std::nullopt, {1, row});
    for (int col = 1; col <= screen.cols(); ++col) {
      const uint8_t attribute = screen.attribute(col, row);
      bytes += ColorBytes(color, attribute);
      color = attribute;
      const uint8_t character = screen.character(col, row);
      // A byte the terminal would act on goes as a space, as the console sends it.
      bytes += static_cast<char>(ActsOnTerminal(character) ? ' ' : character);
    }
  }
  // The colours as set (before reverse) and the reverse itself, then the cursor.
  uint8_t rendition = interpreter.attribute();
  if (interpreter.reversed())
    rendition = static_cast<uint8_t>((rendition & kBrightBits) | (rendition & kColorBits) << 4 |
                                     (rendition >> 4 & kColorBits));
  bytes += ColorBytes(std::nullopt, rendition);
  if (interpreter.reversed()) bytes += "\x1b[7m";
  bytes += CursorMoveBytes(std::nullopt, interpreter.cursor());
  return bytes;
}

}  // namespace board
