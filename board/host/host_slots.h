// The host function table's services: plain functions that act on the board the table was
// filled for. One board serves the process at a time.
#pragma once

#include "module/contract/slots.h"

namespace board {

class Board;

// Binds the table's slots to `board`.
void FillHostTable(Board& board, lightbar::HostFunctionTable& table);

}  // namespace board
