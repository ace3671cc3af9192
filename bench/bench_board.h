// A host for the in-process figures: the real board (its console, encoder and host table) with a
// line that counts what the caller would receive, a virtual clock and no caller's keys.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "board/board.h"
#include "module/screen/local_screen.h"

namespace bench {

class BenchBoard {
 public:
  BenchBoard(int cols, int rows, const std::string& menuDirectory = "/nonexistent/",
             const std::string& menuName = "MAIN");
  BenchBoard(const BenchBoard&) = delete;
  BenchBoard& operator=(const BenchBoard&) = delete;

  board::Board& board() { return board_; }
  pc::TextScreen& screen() { return board_.machine().screen; }
  // The module's view of the same screen, as start-up sets it.
  static lightbar::LocalScreen Screen();

  // Bytes sent to the caller since the last take; the counter starts again from zero.
  std::vector<uint8_t> takeLine();
  // Puts text straight into video memory, as a menu display would leave it.
  void writeScreen(int col, int row, std::string_view text, uint8_t attribute);

 private:
  class Line : public board::LineSink {
   public:
    void send(std::span<const uint8_t> bytes) override {
      bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    // The callers measured erase in the background in effect, as BBS terminals and xterm do.
    bool erasesInColour() const override { return true; }
    std::vector<uint8_t> bytes_;
  };
  class NoKeys : public board::InputDriver {
   public:
    bool awaitInput(board::Board&) override { return false; }
    bool idle(board::Board&) override { return false; }
  };
  static board::BoardSettings Settings(int cols, int rows, const std::string& menuDirectory,
                                       const std::string& menuName);

  Line line_;
  NoKeys keys_;
  board::VirtualClock clock_{1'700'000'000'000};
  board::Board board_;
};

}  // namespace bench
