// The first occurrence of a text in a run of screen characters, in one forward pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace lightbar {

// Cell number of the first occurrence of `text` in the characters charAt(0) .. charAt(count - 1),
// or -1. Characters of 0x80 and above match nothing. Each cell is read once, so a screen of
// near-matches costs no more than any other screen.
template <class CharAt>
long FindFirstOccurrence(size_t count, CharAt&& charAt, std::string_view text) {
  if (text.empty()) return 0;
  for (const char c : text)
    if (static_cast<uint8_t>(c) >= 0x80) return -1;
  // border[i]: length of the longest proper prefix of text[0..i] that is also its suffix.
  std::vector<size_t> border(text.size(), 0);
  for (size_t i = 1, k = 0; i < text.size(); ++i) {
    while (k > 0 && text[i] != text[k]) k = border[k - 1];
    if (text[i] == text[k]) ++k;
    border[i] = k;
  }
  size_t matched = 0;
  for (size_t cell = 0; cell < count; ++cell) {
    const char c = static_cast<char>(charAt(cell));
    while (matched > 0 && c != text[matched]) matched = border[matched - 1];
    if (c == text[matched]) ++matched;
    if (matched == text.size()) return static_cast<long>(cell + 1 - text.size());
  }
  return -1;
}

}  // namespace lightbar
