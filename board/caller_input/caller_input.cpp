/*
 * Folds Enter before reading keys, so a swallowed LF or NUL never reaches the key reader.
 */
#include "board/caller_input/caller_input.h"

namespace board {

std::optional<Key> CallerInput::byte(uint8_t value) {
  const std::optional<uint8_t> folded = enterForms_.fold(value);
  if (!folded) return std::nullopt;
  return keys_.byte(*folded);
}

}  // namespace board
