// Byte counts for a highlight move, worked out without the board's encoder: the lower bound
// that any encoder must send, and what a naive host sends for the module's calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "board/call_log.h"
#include "pc/bios.h"

namespace bench {

// What the caller's terminal is known to hold: nullopt when it is not known (after a write into
// the last column the cursor waits to wrap, and terminals differ in what they do then).
struct TerminalState {
  std::optional<pc::CursorPosition> cursor;
  std::optional<uint8_t> colour;
};

// One row of cells to send, left to right from `start`.
struct CellRun {
  pc::CursorPosition start;
  std::vector<uint8_t> attributes;  // one per cell
};

// The fewest bytes that take the cursor from `from` to `to` with the moves every ANSI terminal
// reads: CR, LF, BS, ESC [ n A/B/C/D and ESC [ row ; col H.
size_t ShortestMoveBytes(std::optional<pc::CursorPosition> from, pc::CursorPosition to);
// The fewest SGR bytes from one PC attribute to another with the parameters every ANSI terminal
// reads: 0, 1 (bright foreground), 5 (bright background), 30-37 and 40-47.
size_t FewestColourBytes(std::optional<uint8_t> from, uint8_t to);
// Every cell once, the shortest positioning before each run and back to `end`, the fewest
// colour changes; `cols` tells where a run leaves the cursor waiting to wrap.
size_t LowerBoundBytes(TerminalState start, std::span<const CellRun> runs, pc::CursorPosition end,
                       int cols);

// What a host sends that positions and colours on every call: ESC [ row ; col H for every
// gotoxy and ESC [ 0 ; ... ; 3f ; 4b m for every setcolor, one byte a character.
size_t NaiveHostBytes(std::span<const board::HostCall> calls);

}  // namespace bench
