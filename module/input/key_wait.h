// Key reads that merge hook keys, host keys and remote ANSI sequences, and the key getters.
#pragma once

#include <cstdint>

#include "module/menu/hotkey_list.h"

namespace lightbar {

inline constexpr int kPollEscapeCount = 1500;
inline constexpr int kWaitEscapeCount = 1000;

uint16_t PollInputKey();
uint16_t WaitInputKey();
// A remote byte `c` turned into a key code; after ESC, up to `pollCount` polls for the next.
uint16_t DecodeEscape(uint8_t c, int pollCount);
// The key as a getter returns it (letters upper-cased), or 0 when it is not accepted.
uint16_t AcceptKey(uint16_t key, const HotkeyList& list);
uint16_t WaitHotkey(const HotkeyList& list);
// 0 when `seconds` pass without an accepted key.
uint16_t WaitHotkeyTimed(const HotkeyList& list, int16_t seconds);

}  // namespace lightbar
