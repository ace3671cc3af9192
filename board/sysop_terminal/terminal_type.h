// Whether the terminal description of a type can be found.
#pragma once

namespace board {

// Looked up without taking a terminal over (a failed newterm keeps memory it never frees).
bool IsKnownTerminalType(const char* type);

}  // namespace board
