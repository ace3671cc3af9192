// What the caller's terminal shows, as the bytes that reached its line made it, and the bytes
// that bring it to what the local screen shows: the node sends those instead of every step it
// left out while the line was behind.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "board/caller_line/transport.h"
#include "board/host_console/console.h"
#include "pc/bios.h"
#include "pc/memory.h"

namespace board {

// A caller's window (0: as large as the screen) holds less than a screen of `cols` by `rows`.
inline bool WindowClips(WindowSize window, int cols, int rows) {
  return (window.cols > 0 && window.cols < cols) || (window.rows > 0 && window.rows < rows);
}

class TerminalMirror {
 public:
  // A terminal of the node's screen size, as a caller's is before the first byte.
  TerminalMirror(int cols, int rows);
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
  // The caller's window (0: as large as the local screen). A window smaller than the local
  // screen shows its top rows and left columns: the model is the window's size, and nothing is
  // sent past its last row or column. The next catch-up sends every cell.
  void setWindow(WindowSize window);
  // The window holds less than a local screen of `cols` by `rows`.
  bool clips(int cols, int rows) const { return WindowClips(window_, cols, rows); }
  // The part of `local` that the caller's window shows, from the top left.
  WindowSize shownOf(const pc::TextScreen& local) const;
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
  bool sized_ = true;  // the model's screen has the size of the part of the local one shown
  WindowSize window_;
};

}  // namespace board
