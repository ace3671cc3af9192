// The keys of the user's terminal and the PC key presses they become. Names of keys are the
// named keys of board/host/key_names.h ("Up", "AltF", "Enter"), the key tokens of `call` too, so a
// terminal key and a token press the same PC key.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pc/keyboard.h"

namespace board {

// An escape sequence that a terminal sends for a key, in the forms xterm, tmux, rxvt and the
// Linux console use (both cursor-key modes); bound to the terminal's key reader so that a key
// is known even where the terminal's description lacks that form.
struct KeyForm {
  const char* bytes;
  const char* key;
};
std::span<const KeyForm> EscapeKeyForms();

// A key as the terminal's key reader reports it.
struct TerminalKey {
  enum class Kind {
    None,       // nothing came, or a key the PC has no key for
    Named,      // `name`: a key token
    Character,  // `character`: a CP437 character typed
    Interrupt,  // Ctrl-C: the user ends the session
    Resize,     // the terminal changed its size
  };
  Kind kind = Kind::None;
  std::string name;
  uint8_t character = 0;
};

// A character typed (a Unicode code point): Enter, Esc, Space, Tab, Backspace and Ctrl-C are
// keys of their own; other characters are CP437 characters when the PC has them.
TerminalKey KeyForCharacter(char32_t typed);

// The PC key press of a local keyboard for a terminal key; nullopt for none.
std::optional<pc::KeyStroke> LocalPress(const TerminalKey& key);
// The bytes that a remote caller's terminal would send for it.
std::vector<uint8_t> RemoteBytes(const TerminalKey& key);

}  // namespace board
