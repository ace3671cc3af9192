// Byte counts worked out without the board's encoder: the shortest cursor move, and what a naive
// host sends for the module's calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "board/call_log.h"
#include "pc/bios.h"

namespace bench {

// The fewest bytes that take the cursor from `from` to `to` with the moves every ANSI terminal
// reads: CR, LF, BS, ESC [ n A/B/C/D and ESC [ row ; col H.
size_t ShortestMoveBytes(std::optional<pc::CursorPosition> from, pc::CursorPosition to);
// What a host sends that positions and colours on every call: ESC [ row ; col H for every
// gotoxy and ESC [ 0 ; ... ; 3f ; 4b m for every setcolor, one byte a character.
size_t NaiveHostBytes(std::span<const board::HostCall> calls);

}  // namespace bench
