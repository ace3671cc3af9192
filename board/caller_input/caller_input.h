// The caller-input stage: a caller's bytes as whole keys, every form of Enter one CR (a CR key).
// The login reads keys from it; the host's key input takes its Enter forms (the module decodes
// keys itself) and the pause its key reader on what the host has taken.
#pragma once

#include <cstdint>
#include <optional>

#include "board/caller_input/enter_forms.h"
#include "board/caller_input/key_reader.h"

namespace board {

// How long the rest of a key may take after ESC: a sequence split over two packets a few
// milliseconds apart is still one key.
inline constexpr int64_t kKeyLullMs = 60;

class CallerInput {
 public:
  CallerInput() = default;
  // Goes on from the Enter forms as an earlier reader of the same call left them.
  explicit CallerInput(const EnterForms& forms) : enterForms_(forms) {}

  // The next byte from the caller; the key, once it is whole.
  std::optional<Key> byte(uint8_t value);
  // No byte came within the lull; the key that ends, if any.
  std::optional<Key> lull() { return keys_.lull(); }
  bool waitsForLull() const { return keys_.waitsForLull(); }
  // Forgets the key begun: its bytes are no one's.
  void dropKey() { keys_ = KeyReader(); }

  // The Enter forms as this stage left them, for the host's key input that comes after.
  const EnterForms& enterForms() const { return enterForms_; }

 private:
  EnterForms enterForms_;
  KeyReader keys_;
};

}  // namespace board
