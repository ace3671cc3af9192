// A caller that follows a script of key tokens, on a virtual clock: repeatable scripted calls.
//
// Tokens: the named keys of board/host/key_names.h (Up Down Left Right Home End PgUp PgDn Ins Del
// F1..F10 AltF AltG CtrlLeft CtrlRight Enter Esc Space Tab); any other single character is that
// character typed; wait:S lets S seconds pass; hex:1B5B42 sends raw bytes on the caller's line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/clock.h"
#include "board/input_driver.h"
#include "pc/keyboard.h"

namespace board {

struct KeyToken {
  enum class Kind { Key, Bytes, Wait } kind = Kind::Key;
  std::string name;  // the named key, or the character typed
  std::vector<uint8_t> bytes;
  int64_t waitMs = 0;
};

// Splits the script at spaces; throws std::invalid_argument naming a token it does not know.
std::vector<KeyToken> ParseKeyTokens(std::string_view script);

// The key press of the local keyboard for a key token.
pc::KeyStroke LocalKeyStroke(const KeyToken& token);
// The bytes an ANSI terminal sends for a key token.
std::vector<uint8_t> RemoteKeyBytes(const KeyToken& token);

class ScriptedCaller : public InputDriver {
 public:
  ScriptedCaller(std::vector<KeyToken> tokens, bool remote, VirtualClock& clock)
      : tokens_(std::move(tokens)), remote_(remote), clock_(clock) {}

  bool awaitInput(Board& board) override;
  bool idle(Board& board) override;
  bool exhausted() const { return next_ >= tokens_.size(); }

 private:
  void apply(Board& board, const KeyToken& token);

  std::vector<KeyToken> tokens_;
  size_t next_ = 0;
  bool remote_;
  VirtualClock& clock_;
};

}  // namespace board
