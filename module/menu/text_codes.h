// The text codes that item texts and the menu prompt share: '~', the grave accent and '@'.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lightbar {

struct TextCodes {
  bool macroOpen = false;  // inside a host macro, from "@<" to the next '@'

  // When text[at] is a shared code, appends what it stands for to `out` and returns true.
  bool put(std::string_view text, size_t at, std::string& out);
};

}  // namespace lightbar
