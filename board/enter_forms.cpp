/*
 * Folds the forms of Enter (CR, LF, CR LF, CR NUL) into one CR, even when a pair is split between
 * two calls.
 */
#include "board/enter_forms.h"

namespace board {

void EnterForms::take(std::span<const uint8_t> bytes, std::deque<uint8_t>& out) {
  for (const uint8_t byte : bytes) {
    if (afterCr_ && (byte == 0x0A || byte == 0x00)) {
      afterCr_ = false;
      continue;
    }
    afterCr_ = byte == 0x0D;
    out.push_back(byte == 0x0A ? uint8_t{0x0D} : byte);
  }
}

}  // namespace board
