/*
 * Builds the bytes that draw cells on a terminal, and sends nothing itself. The functions keep no
 * state: what is known of the terminal's colour and cursor comes in as arguments, with nullopt for
 * unknown. The loops over cells carry the colour along, so a run in one attribute sets it once.
 */
#include "board/host_console/cell_painter.h"

#include <algorithm>

#include "board/host_console/encoding.h"

namespace board {

uint16_t AsShown(uint16_t cell) {
  return ActsOnTerminal(static_cast<uint8_t>(cell & 0xFF))
             ? static_cast<uint16_t>((cell & 0xFF00) | kStandIn)
             : cell;
}

std::optional<std::string> RewriteInsteadOfMove(const pc::TextScreen& shown,
                                                pc::CursorPosition from, pc::CursorPosition to,
                                                std::optional<uint8_t> colour, uint8_t wanted,
                                                std::optional<pc::CursorPosition> saved) {
  if (from.row != to.row || to.col <= from.col || to.col - from.col > kMaxRewrite)
    return std::nullopt;
  std::optional<uint8_t> written = colour;
  std::string bytes;
  for (int col = from.col; col < to.col; ++col) {
    const uint16_t cell = shown.cell(col, from.row);
    const auto character = static_cast<uint8_t>(cell & 0xFF);
    const auto attribute = static_cast<uint8_t>(cell >> 8);
    // A blank goes again in the colour in effect where that shows its background.
    if (written && LooksSame(cell, static_cast<uint16_t>(*written << 8 | ' '))) {
      bytes += static_cast<char>(ActsOnTerminal(character) ? kStandIn : character);
      continue;
    }
    if (ActsOnTerminal(character)) return std::nullopt;
    bytes += ColorBytes(written, attribute);
    bytes += static_cast<char>(character);
    written = attribute;
  }
  // Both sums include the change to the wanted colour, which the next character needs; on a tie
  // the move wins.
  const size_t rewriteCost = bytes.size() + ColorBytes(written, wanted).size();
  const size_t moveCost =
      CursorMoveBytes(from, to, saved).size() + ColorBytes(colour, wanted).size();
  if (rewriteCost >= moveCost) return std::nullopt;
  return bytes;
}

std::string RowBytes(const pc::TextScreen& screen, int row, int count) {
  std::string out = CursorMoveBytes(std::nullopt, {1, row});
  std::optional<uint8_t> colour;
  for (int col = 1; col <= std::min(count, screen.cols()); ++col) {
    const uint16_t cell = AsShown(screen.cell(col, row));
    const auto attribute = static_cast<uint8_t>(cell >> 8);
    out += ColorBytes(colour, attribute);
    colour = attribute;
    out += static_cast<char>(cell & 0xFF);
  }
  // The last cell may leave a wrap waiting, so the move back starts from an unknown cursor. The
  // colour stays that of the last cell drawn.
  return out + CursorMoveBytes(std::nullopt, screen.cursor());
}

std::string NoticeLineBytes(std::string_view text) {
  // The colour goes before ESC [ K, since some terminals erase in the colour in effect.
  return "\r" + ColorBytes(std::nullopt, 0x07) + "\x1b[K" + std::string(text);
}

}  // namespace board
