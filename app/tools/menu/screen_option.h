// An option as a menu screen draws it: its hotkey and its text where it stands.
#pragma once

#include <cstdint>
#include <string>

namespace app::tools {

struct ScreenOption {
  uint8_t hotkey = 0;  // upper case
  std::string text;    // CP437 bytes as they stand on the screen
  int col = 0;         // where the text starts, from 1
  int row = 0;
  // How the screen marks it ("[K] ", "K) ", a key's colour): a menu draws its options alike.
  std::string style;
};

}  // namespace app::tools
