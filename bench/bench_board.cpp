/*
 * Sets up a real board for a benchmark and connects the module to it: the constructor fills the
 * module's host table, so host calls made after that reach this board. What the board sends
 * gathers in line_ until takeLine() collects it, while writeScreen() changes the screen without
 * sending.
 */
#include "bench/bench_board.h"

#include "board/host/host_slots.h"
#include "module/host/host.h"

namespace bench {

BenchBoard::BenchBoard(int cols, int rows, const std::string& menuDirectory,
                       const std::string& menuName)
    : board_(Settings(cols, rows, menuDirectory, menuName), clock_, line_, keys_) {
  board::FillHostTable(board_, lightbar::HostTable());
}

board::BoardSettings BenchBoard::Settings(int cols, int rows, const std::string& menuDirectory,
                                          const std::string& menuName) {
  board::BoardSettings settings;
  settings.cols = cols;
  settings.rows = rows;
  settings.menuDirectory = menuDirectory;
  settings.menuName = menuName;
  return settings;
}

lightbar::LocalScreen BenchBoard::Screen() {
  return {{0x40, 0x4A}, {0x40, 0x62}, {0x40, 0x50}, {0xB800, 0}, {0x40, 0x84}};
}

std::vector<uint8_t> BenchBoard::takeLine() {
  std::vector<uint8_t> bytes;
  // The swap hands over the bytes and leaves the line empty in one step.
  bytes.swap(line_.bytes_);
  return bytes;
}

void BenchBoard::writeScreen(int col, int row, std::string_view text, uint8_t attribute) {
  for (size_t i = 0; i < text.size(); ++i)
    screen().setCell(col + static_cast<int>(i), row,
                     static_cast<uint16_t>(attribute << 8 | static_cast<uint8_t>(text[i])));
}

}  // namespace bench
