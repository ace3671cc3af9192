// What the caller's terminal shows, as the bytes that reached its line made it, and the bytes
// that bring it to what the local screen shows: the node sends those instead of every step it
// left out while the line was behind.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "board/host_console/console.h"
#include "pc/bios.h"
#include "pc/memory.h"

namespace board {

class TerminalMirror {
 public:
  // A terminal of the node's screen size, as a caller's is before the first byte;
  // `erasesInColour`: ESC [ K erases in the background in effect there.
  TerminalMirror(int cols, int rows, bool erasesInColour = false);
  TerminalMirror(const TerminalMirror&) = delete;
  TerminalMirror& operator=(const TerminalMirror&) = delete;

  // Bytes that the caller's line has taken (or surely will).
  void feed(std::span<const uint8_t> bytes) { ansi_.feed(bytes); }
  // The bytes that make the caller's terminal show what `local` shows: the cells, the saved
  // cursor, the cursor (waiting to wrap, where it waits) and the colour. They are fed to the
  // model too.
  std::string catchUpTo(AnsiInterpreter& local);
  // What the caller's terminal shows is not known any more (its window changed while the line
  // was behind): the next catch-up sends every cell.
  void forget() { sized_ = false; }
  // The caller's terminal as its bytes left it: cursor, colour, saved cursor, wrap.
  const AnsiInterpreter& shown() const { return ansi_; }
  // The caller's terminal shows what `local` shows, to the cursor, colour and saved cursor.
  bool matches(AnsiInterpreter& local);

 private:
  void put(std::string& out, std::string_view bytes);
  void moveTo(std::string& out, pc::CursorPosition to);
  void colourTo(std::string& out, uint8_t attribute);
  void catchUpRow(std::string& out, AnsiInterpreter& local, int row);

  pc::Memory memory_;
  pc::TextScreen screen_{memory_};
  AnsiInterpreter ansi_{screen_};
  bool sized_ = true;  // the model's screen has the local screen's size
  bool erasesInColour_;
};

}  // namespace board
