// What the host shows before it calls the module: the menu's screen file NAME.ANS when there is
// one, else the menu's option texts one a line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace board {

class Board;

// A menu name names a file in the menu directory: no path separators, no "..", not empty.
// Returns the reason a name is refused, or an empty text.
std::string CheckMenuName(std::string_view name);

// Screen file bytes without a trailing SAUCE record and without what follows the 0x1A end mark.
std::vector<uint8_t> StripScreenFile(std::vector<uint8_t> bytes);

// An option text as this host shows it: ';' and '^' are layout marks, "\c" a colour code, '~'
// the host's value A, '`' and a lone '@' the names of records B and A; macros are expanded.
std::string ShownItemText(Board& board, std::string_view text);

// Clears the screen and draws the menu; the cursor ends below it.
void ShowMenuScreen(Board& board);

}  // namespace board
