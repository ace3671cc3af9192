// What an idle caller is shown before the line ends: a warning on the screen's bottom row
// (the cursor put back after it), drawn over again from the local screen once the
// caller is back; or, before there is a screen, a line of its own.
#pragma once

#include <cstdint>
#include <string>

#include "board/caller_line/line_watch.h"
#include "pc/bios.h"

namespace board {

class LineStream;

// The warning's text, "... ends in N seconds ...".
std::string IdleWarningText(int64_t secondsLeft);
// The warning over row `row` of a screen `cols` wide, starting at column 1 and never reaching
// the last column; then the cursor goes `back`. The colour after it is unknown to the console.
std::string IdleWarningOnRow(int row, int cols, int64_t secondsLeft, pc::CursorPosition back);
// The warning as a line of its own, for a caller who has no menu screen yet.
std::string IdleWarningLine(int64_t secondsLeft);

// The watch's notices before there is a screen (the login): the warning as a line of its own on
// `line`, nothing to take off.
WatchedTransport::Notices IdleNoticesAsLines(Transport& line);
// The watch's notices on the menu screen: the warning laid over the bottom row of `screen`
// through `line`, and the row drawn again from `screen` once the caller is back. `ended` is left
// to the node.
WatchedTransport::Notices IdleNoticesOnScreen(LineStream& line, const pc::TextScreen& screen);

}  // namespace board
