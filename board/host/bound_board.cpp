#include "board/host/bound_board.h"

namespace board {

namespace {
Board* current = nullptr;  // the board the table was last filled for
}  // namespace

Board* BoundBoard() {
  return current;
}

void BindBoard(Board& board) {
  current = &board;
}

void UnbindBoard(const Board& board) {
  if (current == &board) current = nullptr;
}

}  // namespace board
