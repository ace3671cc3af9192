// The hotkeys of the options offered, in menu order, then a three-character tail.
#pragma once

#include <cstdint>
#include <string>

namespace lightbar {

inline constexpr char kNormalTail[] = "\r;\x1b";
inline constexpr char kEditTail[] = "\r\x1b ";

// The list as one text; its terminator follows the tail.
using HotkeyList = std::string;

// A character search that stops at the end of the text: 0 is found there.
inline bool HotkeyListHas(const HotkeyList& list, uint8_t character) {
  return character == 0 || list.find(static_cast<char>(character)) != std::string::npos;
}

// Puts `tail` in place of the three characters after the `hotkeyCount` hotkeys.
inline void SetHotkeyTail(HotkeyList& list, uint16_t hotkeyCount, const char (&tail)[4]) {
  if (list.size() >= hotkeyCount + 3u) list.replace(hotkeyCount, 3, tail, 3);
}

}  // namespace lightbar
