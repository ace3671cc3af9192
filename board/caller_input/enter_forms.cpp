/*
 * Folds Enter with a single flag kept between calls, so nothing has to be held back or looked up
 * ahead.
 */
#include "board/caller_input/enter_forms.h"

namespace board {

std::optional<uint8_t> EnterForms::fold(uint8_t byte) {
  if (afterCr_ && (byte == 0x0A || byte == 0x00)) {
    afterCr_ = false;
    return std::nullopt;
  }
  // Only a CR sets the flag, so CR LF LF gives two CRs: the first LF is swallowed, the second
  // counts as an Enter of its own.
  afterCr_ = byte == 0x0D;
  return byte == 0x0A ? uint8_t{0x0D} : byte;
}

void EnterForms::take(std::span<const uint8_t> bytes, std::deque<uint8_t>& out) {
  for (const uint8_t byte : bytes)
    if (const auto folded = fold(byte)) out.push_back(*folded);
}

}  // namespace board
