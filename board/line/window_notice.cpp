/*
 * Picks the screen size for a caller's window and, while the window is smaller than that screen,
 * shows a notice and waits for a key, a new size or a hang-up.
 */
#include "board/line/window_notice.h"

#include <algorithm>
#include <vector>

#include "board/line/line_stream.h"
#include "pc/bios.h"

namespace board {

namespace {
bool Fits(WindowSize window, WindowSize screen) {
  return window.cols >= screen.cols && window.rows >= screen.rows;
}
}  // namespace

// Clamping means that only a window below the minimum in columns or rows can fail to fit; one
// above the maximum always does.
WindowSize ScreenForWindow(WindowSize window) {
  return {std::clamp(window.cols, pc::kMinColumns, pc::kMaxColumns),
          std::clamp(window.rows, pc::kMinRows, pc::kMaxRows)};
}

std::string SmallWindowText(WindowSize window, WindowSize screen) {
  const auto size = [](WindowSize s) {
    return std::to_string(s.cols) + "x" + std::to_string(s.rows);
  };
  return "Your window is " + size(window) + ", the menu needs " + size(screen) +
         ": make it larger, or press a key to go on.";
}

WindowSize TellSmallWindow(Transport& transport, WindowSize window) {
  std::vector<uint8_t> keys;
  while (transport.connected() && !Fits(window, ScreenForWindow(window))) {
    // Return and erase-to-end let a later notice replace the former one on the same row.
    const std::string text = "\r\x1b[K" + SmallWindowText(window, ScreenForWindow(window));
    WriteText(transport, text);
    transport.flush(-1);
    const uint64_t reports = transport.windowReports();
    keys.clear();
    while (transport.connected() && keys.empty() && transport.windowReports() == reports)
      transport.read(keys, -1);
    if (!keys.empty()) {
      // The rest of the key's sequence, if it was one, comes within the lull.
      transport.read(keys, LineStream::kLineLullMs);
      break;
    }
    // With no usable size reported the old one stands, and the loop tells the caller again.
    if (const auto now = transport.window(); now && now->cols > 0 && now->rows > 0) window = *now;
  }
  return window;
}

}  // namespace board
