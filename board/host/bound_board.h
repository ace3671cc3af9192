// The board the host function table's services act on: the one the table was last filled for.
// One board serves the process at a time.
#pragma once

namespace board {

class Board;

Board* BoundBoard();
void BindBoard(Board& board);
// Leaves the services without a board when they act on `board` (a board that goes away).
void UnbindBoard(const Board& board);

}  // namespace board
