// The caller's window against the menu's screen: a window that holds less than the menu uses is
// told so in one line, and the caller may enlarge it or press a key to go on. The screen takes
// the window's size within the PC's text modes, and never less than the menu uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/caller_input/enter_forms.h"
#include "board/caller_line/transport.h"
#include "board/menu_files/menu_extent.h"

namespace board {

// What a window must hold for a menu that uses `extent`: that much, and the PC's smallest mode.
WindowSize WindowNeeded(ScreenExtent extent);

// The PC screen for a window, given what the menu needs: the window's size, at least `needed`,
// within the text modes the PC has.
WindowSize ScreenForWindow(WindowSize window, WindowSize needed);

// The line a caller with a window smaller than `needed` reads.
std::string SmallWindowText(WindowSize window, WindowSize needed);

struct SmallWindowOutcome {
  WindowSize window;           // as the caller leaves it
  std::vector<uint8_t> ahead;  // what the caller typed after the key that went on
  EnterForms enterForms;       // as the caller-input stage leaves them
};

// While `window` is smaller than `needed`: tells the caller and waits until a whole key comes
// (read by the caller-input stage, going on from `forms`; the key goes no further) or the window
// changes. `lullMs` ends a lone Esc.
SmallWindowOutcome TellSmallWindow(Transport& transport, WindowSize window, WindowSize needed,
                                   const EnterForms& forms, int64_t lullMs);

}  // namespace board
