// Screen rows as text for assertions: the characters of a row, and its attributes in hex.
#pragma once

#include <string>

#include "pc/bios.h"

// The CP437 bytes of row `row` (from 1), one per cell.
std::string RowText(const pc::TextScreen& screen, int row);
// The attributes of row `row` (from 1), two upper-case hex digits per cell.
std::string RowAttrs(const pc::TextScreen& screen, int row);
// As RowAttrs, with a blank's foreground (which shows nowhere) as '-'.
std::string RowLooks(const pc::TextScreen& screen, int row);
