// Key codes: a character key is its character, an extended key its scan code times 256.
#pragma once

#include <cstdint>

namespace lightbar::key {

// Codes below 0x100 pass AcceptKey only when the hotkey list holds them; both list tails include
// Enter and Esc.
inline constexpr uint16_t kEnter = 0x000D;
inline constexpr uint16_t kEsc = 0x001B;
inline constexpr uint16_t kSpace = 0x0020;
// Extended codes keep a zero low byte: F1 is 0x3B * 256 = 0x3B00. NormalPass takes the low byte as
// a character, so one above 0x1F here would end the call as its result.
inline constexpr uint16_t kF1 = 0x3B00;
inline constexpr uint16_t kF2 = 0x3C00;
inline constexpr uint16_t kF3 = 0x3D00;
inline constexpr uint16_t kF4 = 0x3E00;
inline constexpr uint16_t kF9 = 0x4300;
inline constexpr uint16_t kF10 = 0x4400;
inline constexpr uint16_t kHome = 0x4700;
inline constexpr uint16_t kUp = 0x4800;
inline constexpr uint16_t kPgUp = 0x4900;
inline constexpr uint16_t kLeft = 0x4B00;
inline constexpr uint16_t kRight = 0x4D00;
inline constexpr uint16_t kEnd = 0x4F00;
inline constexpr uint16_t kDown = 0x5000;
inline constexpr uint16_t kPgDn = 0x5100;
inline constexpr uint16_t kIns = 0x5200;
inline constexpr uint16_t kDel = 0x5300;
inline constexpr uint16_t kCtrlLeft = 0x7300;
inline constexpr uint16_t kCtrlRight = 0x7400;
inline constexpr uint16_t kAltF = 0x2100;
inline constexpr uint16_t kAltG = 0x2200;

}  // namespace lightbar::key
