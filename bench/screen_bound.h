// The fewest bytes that any ANSI.SYS-style encoder needs to turn the caller's screen before a
// change into the screen after it, worked out apart from the board's encoder and sharing none of
// its code: a dynamic program over the rows that change.
//
// What the bound allows an encoder: write only the cells that change; bridge a gap of unchanged
// cells by writing them again; erase a row's end with ESC [ K where every cell from there on is to
// become a blank in one colour without blink; move with CR, LF, BS, ESC [ n A/B/C/D (n left out
// when 1), ESC [ r ; c H (parts left out where they are 1) and ESC [ u (to a known saved cursor);
// colour with ESC [ m and ESC [ p;...m, p among 0, 1, 5, 7, 30-37 and 40-47. The changed cells
// go span by span in the order the host meets them (or, with `anyOrder`, in whichever order of
// the spans is cheapest: any order of the rows, each with its ESC [ K), each span left to right.
// After a write into the last column the cursor is taken as unknown, since terminals differ in
// what a waiting wrap does; after ESC [ u the colour is, unless it is the one the save holds,
// since some terminals restore the colour with the cursor and others do not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "pc/bios.h"

namespace bench {

struct ScreenState {
  int cols = 80;
  int rows = 25;
  std::vector<uint16_t> cells;  // row after row, character in the low byte
  std::optional<pc::CursorPosition> cursor;
  std::optional<uint8_t> colour;  // the attribute in effect, SGR 7 off; nullopt: unknown
  std::optional<pc::CursorPosition> saved;
  std::optional<uint8_t>
      savedColour;  // the colour saved with the cursor, SGR 7 off; nullopt: unknown
};

// Part of a row, from column firstCol to lastCol.
struct RowSpan {
  int row = 1;
  int firstCol = 1;
  int lastCol = 1;
};

// What the caller's terminal allows beyond the forms above.
struct BoundRules {
  // A blank (a space, 0x00, 0xFF) shows only its background: two blanks of one background are
  // the same cell, and a blank may go in any colour of its background.
  bool blanksByBackground = false;
  // ESC [ K erases in the background in effect (bce); without it, only in black.
  bool eraseInAnyBackground = true;
};

// `after.cursor` is where the cursor must end; its colour and saved cursor are not asked for.
// Changed cells outside `order` come after it, one span each.
size_t ScreenChangeBound(const ScreenState& before, const ScreenState& after,
                         std::vector<RowSpan> order, bool anyOrder, BoundRules rules = {});

// The fewest SGR bytes from one attribute (nullopt: unknown) to another, over the parameters
// above; 0 when they are the same.
size_t SgrBound(std::optional<uint8_t> from, uint8_t to);

}  // namespace bench
