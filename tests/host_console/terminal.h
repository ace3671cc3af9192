// A small PC text screen with the console's interpreter on it, and a line that keeps its bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "board/host_console/console.h"
#include "pc/bios.h"
#include "pc/memory.h"

namespace console_test {

inline std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

struct Terminal {
  explicit Terminal(int cols = 40, int rows = 25) { screen.setMode(cols, rows); }
  void feed(std::string_view bytes) { ansi.feed(Bytes(bytes)); }

  pc::Memory memory;
  pc::TextScreen screen{memory};
  board::AnsiInterpreter ansi{screen};
};

class RecordingLine : public board::LineSink {
 public:
  void send(std::span<const uint8_t> bytes) override { sent.append(bytes.begin(), bytes.end()); }
  // What was sent since the last call.
  std::string take() { return std::exchange(sent, {}); }
  bool erasesInColour() const override { return erases; }

  std::string sent;
  bool erases = false;  // the terminal erases in the background in effect
};

}  // namespace console_test
