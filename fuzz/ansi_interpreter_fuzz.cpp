// The host's ANSI interpreter on any byte stream: the screen it draws stays inside the screen,
// the cursor stays on it, and a stream cut into pieces draws what it draws whole.
//
// Input: a column byte (40 + b % 93), a row byte (25 + b % 36), a byte that seeds the cuts, then
// the stream.
#include <cstdint>
#include <cstring>
#include <span>

#include "board/host_console/console.h"
#include "fuzz/support/check.h"
#include "fuzz/support/fuzz_input.h"
#include "pc/machine.h"

namespace {

void CheckCursor(const pc::Machine& machine, const char* which) {
  const pc::CursorPosition at = machine.screen.cursor();
  FUZZ_CHECK(at.col >= 1 && at.col <= machine.screen.cols() && at.row >= 1 &&
                 at.row <= machine.screen.rows(),
             "%s: cursor (%d, %d) off the %dx%d screen", which, at.col, at.row,
             machine.screen.cols(), machine.screen.rows());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in({data, size});
  const int cols = 40 + in.byte() % 93;
  const int rows = 25 + in.byte() % 36;
  uint32_t cuts = in.byte() * 2654435761u + 1;
  const std::span<const uint8_t> stream = in.rest();

  // Two PCs for the whole run: a new one for every input would cost more than the input.
  static pc::Machine whole;
  static pc::Machine pieces;
  whole.screen.setMode(cols, rows);
  pieces.screen.setMode(cols, rows);
  const auto before = fuzz::MemorySnapshot::NearScreen(whole);
  board::AnsiInterpreter a(whole.screen);
  board::AnsiInterpreter b(pieces.screen);

  a.feed(stream);
  size_t at = 0;
  while (at < stream.size()) {
    cuts = cuts * 1103515245u + 12345u;
    const size_t n = std::min<size_t>(stream.size() - at, 1 + (cuts >> 16) % 7);
    b.feed(stream.subspan(at, n));
    at += n;
  }

  CheckCursor(whole, "whole");
  CheckCursor(pieces, "in pieces");
  const auto stray = before.strayWrite(whole);
  FUZZ_CHECK(!stray, "the stream wrote outside the screen at linear 0x%x", stray.value_or(0));
  FUZZ_CHECK(whole.screen.cols() == cols && whole.screen.rows() == rows, "the screen size changed");
  const auto screenBytes = static_cast<size_t>(cols * rows * 2);
  if (std::memcmp(whole.memory.span(pc::kVideoSegment, 0, screenBytes).data(),
                  pieces.memory.span(pc::kVideoSegment, 0, screenBytes).data(), screenBytes) != 0) {
    for (int row = 1; row <= rows; ++row)
      for (int col = 1; col <= cols; ++col)
        FUZZ_CHECK(whole.screen.cell(col, row) == pieces.screen.cell(col, row),
                   "cell (%d, %d): %04x whole, %04x in pieces", col, row,
                   whole.screen.cell(col, row), pieces.screen.cell(col, row));
  }
  const pc::CursorPosition ca = whole.screen.cursor();
  const pc::CursorPosition cb = pieces.screen.cursor();
  FUZZ_CHECK(ca.col == cb.col && ca.row == cb.row, "cursor (%d, %d) whole, (%d, %d) in pieces",
             ca.col, ca.row, cb.col, cb.row);
  FUZZ_CHECK(a.attribute() == b.attribute(), "attribute %02x whole, %02x in pieces", a.attribute(),
             b.attribute());
  return 0;
}
