// The caller's window against the PC's screen: the screen takes the window's size within the
// PC's text modes, and a caller whose window is smaller than that is told so in one line and may
// enlarge it or press a key to go on.
#pragma once

#include <string>

#include "board/line/transport.h"

namespace board {

// The PC screen for a window: its size, within the text modes the PC has.
WindowSize ScreenForWindow(WindowSize window);

// The line a caller with a window smaller than the screen reads.
std::string SmallWindowText(WindowSize window, WindowSize screen);

// While `window` is smaller than its screen: tells the caller and waits until a key comes (it
// goes no further: the whole key is taken) or the window changes. Returns the window as the
// caller leaves it, `window` when the transport reports none.
WindowSize TellSmallWindow(Transport& transport, WindowSize window);

}  // namespace board
