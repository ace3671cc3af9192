// The host's console under random host calls: the caller's terminal, an interpreter fed the
// line's bytes, shows the local screen (bytes a terminal acts on are shown locally as glyphs and
// sent as spaces), and a character written at a position in a colour lands there in that colour
// (unless printed text left an escape sequence open, which takes the character).
//
// Input: a column byte (40 + b % 93), a row byte (25 + b % 36), then operations, each an
// operation byte (b % 8) and its operands.
#include <cstdint>
#include <string>

#include "board/host_console/console.h"
#include "board/host_console/encoding.h"
#include "fuzz/support/check.h"
#include "fuzz/support/fuzz_input.h"
#include "pc/machine.h"

namespace {

// Text as the host's print slot receives it: up to its first NUL.
std::string Text(std::span<const uint8_t> bytes) {
  std::string text(bytes.begin(), bytes.end());
  return text.substr(0, text.find('\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in({data, size});
  const int cols = 40 + in.byte() % 93;
  const int rows = 25 + in.byte() % 36;
  // The PCs last the whole run: a new one for every input would cost more than the input.
  static pc::Machine local;
  static pc::Machine remote;
  local.screen.setMode(cols, rows);
  remote.screen.setMode(cols, rows);
  const auto before = fuzz::MemorySnapshot::NearScreen(local);
  fuzz::KeptLine line;
  board::Console console(local.screen, line);

  while (!in.empty()) {
    switch (in.byte() % 8) {
      case 0: {
        const auto col = static_cast<int16_t>(in.u16());
        console.gotoXY(col, static_cast<int16_t>(in.u16()));
        break;
      }
      case 1:
        console.setColor(in.byte());
        break;
      case 2:
        console.putChar(in.byte());
        break;
      case 3:
        console.print(Text(in.take(in.byte() % 48)));
        break;
      case 4:
        console.clearScreen();
        break;
      case 5:
        console.sendRaw(in.take(in.byte() % 64));
        break;
      case 6:
        console.flush();
        break;
      case 7: {
        const int col = 1 + in.byte() % cols;
        const int row = 1 + in.byte() % rows;
        const uint8_t attribute = in.byte();
        const uint8_t character = in.byte();
        // Text that left an escape sequence open takes the next bytes into it, at the caller's
        // terminal and on the local screen alike, unless a move or a colour ends it first.
        const bool open = console.interpreter().inSequence();
        console.gotoXY(col, row);
        console.setColor(attribute);
        console.putChar(character);
        const uint16_t cell = local.screen.cell(col, row);
        FUZZ_CHECK(open || cell == (attribute << 8 | character),
                   "putChar %02x in %02x at (%d, %d) left cell %04x", character, attribute, col,
                   row, cell);
        break;
      }
    }
  }
  console.flush();

  const auto stray = before.strayWrite(local);
  FUZZ_CHECK(!stray, "the console wrote outside the screen at linear 0x%x", stray.value_or(0));
  board::AnsiInterpreter terminal(remote.screen);
  terminal.feed(line.bytes_);
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= cols; ++col) {
      const uint16_t mine = local.screen.cell(col, row);
      const uint16_t theirs = remote.screen.cell(col, row);
      // A byte the terminal would act on goes out as a space; a blank shows its background
      // alone, whatever its foreground and bold.
      const auto blank = [](uint16_t cell) {
        const auto c = static_cast<uint8_t>(cell & 0xFF);
        return c == ' ' || c == 0x00 || c == 0xFF || board::ActsOnTerminal(c);
      };
      const bool same = mine == theirs ||
                        ((mine & 0xFF00) == (theirs & 0xFF00) && (theirs & 0xFF) == ' ' &&
                         board::ActsOnTerminal(mine & 0xFF)) ||
                        (blank(mine) && blank(theirs) && (mine & 0xF000) == (theirs & 0xF000));
      FUZZ_CHECK(same, "cell (%d, %d): %04x on the local screen, %04x at the caller's", col, row,
                 mine, theirs);
    }
  }
  const pc::CursorPosition a = local.screen.cursor();
  const pc::CursorPosition b = remote.screen.cursor();
  FUZZ_CHECK(a.col == b.col && a.row == b.row, "cursor (%d, %d) local, (%d, %d) at the caller's",
             a.col, a.row, b.col, b.row);
  return 0;
}
