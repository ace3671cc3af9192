/*
 * Runs the module on a simulated board until it first waits for a key, and takes the screen at
 * that point. ShowToCaller loads the module once and runs it twice, on a new board each time:
 * first on the menu screen as drawn, then with each cell replaced by its row's number. Where those
 * numbers end up tells how far the prompt scrolled the screen.
 */
#include "app/tools/formats/caller_screen.h"

#include <memory>

#include "app/command_error.h"
#include "board/board.h"
#include "board/host/module_loader.h"
#include "board/menu_files/menu_screen.h"

namespace app::tools {

namespace {

// Cells go row by row from the top left: column c of row r is at (r - 1) * cols + c - 1, the order
// ScrolledRows indexes by.
std::vector<uint16_t> Cells(board::Board& board) {
  const pc::TextScreen& screen = board.machine().screen;
  std::vector<uint16_t> cells;
  for (int row = 1; row <= screen.rows(); ++row)
    for (int col = 1; col <= screen.cols(); ++col) cells.push_back(screen.cell(col, row));
  return cells;
}

// Keeps the screen of the module's first key wait, then hangs up.
class FirstWait : public board::InputDriver {
 public:
  bool awaitInput(board::Board& board) override {
    // A later wait must not replace the copy, as the screen may have changed since the first.
    if (!seen) cells = Cells(board);
    seen = true;
    return false;
  }
  bool idle(board::Board&) override { return false; }

  bool seen = false;
  std::vector<uint16_t> cells;
};

// The module called on the menu screen, `mark` applied to the screen before the call.
template <typename Mark>
std::vector<uint16_t> AtFirstWait(const MenuPlace& place, board::LoadedModule& module, Mark mark) {
  board::BoardSettings settings;
  settings.menuDirectory = place.directory;
  settings.menuName = place.name;
  settings.cols = place.cols;
  settings.rows = place.rows;
  board::VirtualClock clock(board::RealClock().nowMs());
  board::NoLine line;
  FirstWait caller;
  // Declared last, so that it is destroyed before the settings, clock, line and caller it was
  // built from.
  board::Board host(settings, clock, line, caller);
  board::ShowMenuScreen(host);
  mark(host.machine().screen);
  board::CallModule(host, module, {});
  // A module that returns without waiting for a key leaves seen false; the screen it left behind
  // is used instead.
  return caller.seen ? caller.cells : Cells(host);
}

// Each row's cells hold the row's number: after the prompt, a row that still holds one number
// whole tells how far the screen moved.
int ScrolledRows(const std::vector<uint16_t>& marked, int cols, int rows) {
  for (int row = 1; row <= rows; ++row) {
    const auto first = static_cast<size_t>((row - 1) * cols);
    const uint16_t value = marked[first];
    bool whole = true;
    for (int col = 1; col < cols && whole; ++col)
      whole = marked[first + static_cast<size_t>(col)] == value;
    const int from = value & 0xFF;
    // The high byte 0x01 tells a marked row from one the module has written. After a scroll of two
    // rows, row 1 holds 0x0103: from is 3 and the result 2.
    if (whole && (value >> 8) == 0x01 && from >= row && from <= rows) return from - row;
  }
  return -1;
}

}  // namespace

CallerScreen ShowToCaller(const MenuPlace& place, const std::vector<lightbar::MenuItem>& items,
                          const std::string& modulePath) {
  std::unique_ptr<board::LoadedModule> module;
  try {
    module = board::LoadedModule::Open(modulePath);
  } catch (const board::LoadError& error) {
    throw Failure(error.what());
  }
  CallerScreen out;
  out.before = DrawMenuScreen(place, items);
  out.after = AtFirstWait(place, *module, [](pc::TextScreen&) {});
  const std::vector<uint16_t> marked = AtFirstWait(place, *module, [](pc::TextScreen& screen) {
    for (int row = 1; row <= screen.rows(); ++row)
      for (int col = 1; col <= screen.cols(); ++col)
        screen.setCell(col, row, static_cast<uint16_t>(0x0100 | row));
  });
  out.scrolledRows = ScrolledRows(marked, place.cols, place.rows);
  return out;
}

}  // namespace app::tools
