// Where the PC keeps what the module reads of it as far addresses (segment:offset): the BIOS data
// area fields and the colour text video memory. The PC stand-in keeps them at the same places.
#pragma once

#include <cstdint>

namespace lightbar {

namespace bda {
inline constexpr uint16_t kSegment = 0x0040;
inline constexpr uint16_t kKeyboardHead = 0x1A;   // word: offset of the next key to read
inline constexpr uint16_t kKeyboardTail = 0x1C;   // word: offset where the next key goes
inline constexpr uint16_t kKeyboardRing = 0x1E;   // 16 words of (character, scan code)
inline constexpr uint16_t kColumns = 0x4A;        // word: number of screen columns
inline constexpr uint16_t kCursorTable = 0x50;    // 8 pages of (column byte, row byte), from 0
inline constexpr uint16_t kActivePage = 0x62;     // byte: active display page
inline constexpr uint16_t kKeyboardStart = 0x80;  // word: offset of the ring's first word
inline constexpr uint16_t kKeyboardEnd = 0x82;    // word: offset just past the ring
inline constexpr uint16_t kLastRow = 0x84;        // byte: number of the last screen row (rows - 1)
}  // namespace bda

inline constexpr uint16_t kVideoSegment = 0xB800;  // colour text video memory, page 0

}  // namespace lightbar
