// The bytes that draw a whole local screen on the caller's terminal, for a caller whose window
// changed or who asks for it (Ctrl-L): every cell, then the cursor and the colours as the
// console's stream left them, so that the console's next bytes still fit.
#pragma once

#include <string>

#include "board/console/console.h"

namespace board {

std::string RepaintBytes(AnsiInterpreter& interpreter);

}  // namespace board
