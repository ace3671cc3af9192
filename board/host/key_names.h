// The named keys: the key tokens of `call` and the terminal's key names ("Up", "F9", "AltF",
// "Enter"), each with the PC key press it is at the local keyboard and the bytes an ANSI
// terminal sends for it on the caller's line.
#pragma once

#include <string_view>

#include "pc/keyboard.h"

namespace board {

struct NamedKey {
  std::string_view name;
  pc::KeyStroke press;      // the local keyboard's scan code and character
  std::string_view remote;  // what an ANSI terminal sends
};

// The key called `name`; nullptr when there is none.
const NamedKey* FindNamedKey(std::string_view name);

}  // namespace board
