/*
 * Replaces "@<NAME>@" marks with looked-up values in one pass; inserted text is not scanned again.
 */
#include "board/host/macros.h"

namespace board {

std::string ExpandMacros(std::string_view source, size_t maxLength, const MacroValue& value) {
  std::string out;
  size_t i = 0;
  while (i < source.size() && out.size() < maxLength) {
    if (source[i] == '@' && i + 1 < source.size() && source[i + 1] == '<') {
      const size_t close = source.find('@', i + 2);
      if (close != std::string_view::npos && close > i + 2 && source[close - 1] == '>') {
        const std::string_view name = source.substr(i + 2, close - i - 3);
        const std::string replacement = value ? value(name) : std::string();
        // An unknown name stays in the text as written, while "@<>@" disappears if its value is
        // empty.
        if (!replacement.empty() || name.empty()) {
          out += replacement;
          i = close + 1;
          continue;
        }
      }
    }
    out += source[i++];
  }
  // The last replacement may have overshot the limit.
  if (out.size() > maxLength) out.resize(maxLength);
  return out;
}

}  // namespace board
