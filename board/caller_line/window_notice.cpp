/*
 * Compares a caller's window with the size a menu needs, picks a screen size for it, and holds a
 * caller whose window is too small. That wait is two loops: the outer one sends the notice and
 * tests the window again, the inner one reads until a key is complete, the connection ends or the
 * count of window reports changes.
 */
#include "board/caller_line/window_notice.h"

#include <algorithm>

#include "board/caller_input/caller_input.h"
#include "board/clock.h"
#include "board/host_console/cell_painter.h"
#include "pc/bios.h"

namespace board {

namespace {
// Both sides must fit: 132x20 does not hold 80x25, however wide it is.
bool Fits(WindowSize window, WindowSize needed) {
  return window.cols >= needed.cols && window.rows >= needed.rows;
}
}  // namespace

WindowSize WindowNeeded(ScreenExtent extent) {
  return {std::max(extent.cols, pc::kMinColumns), std::max(extent.rows, pc::kMinRows)};
}

WindowSize ScreenForWindow(WindowSize window, WindowSize needed) {
  // The clamp comes last, so the PC's largest mode limits even what the menu needs.
  return {std::clamp(std::max(window.cols, needed.cols), pc::kMinColumns, pc::kMaxColumns),
          std::clamp(std::max(window.rows, needed.rows), pc::kMinRows, pc::kMaxRows)};
}

std::string SmallWindowText(WindowSize window, WindowSize needed) {
  const auto size = [](WindowSize s) {
    return std::to_string(s.cols) + "x" + std::to_string(s.rows);
  };
  return "Your window is " + size(window) + ", the menu needs " + size(needed) +
         ": make it larger, or press a key to go on.";
}

SmallWindowOutcome TellSmallWindow(Transport& transport, WindowSize window, WindowSize needed,
                                   const EnterForms& forms, int64_t lullMs) {
  SmallWindowOutcome outcome{window, {}, forms};
  CallerInput input(forms);
  std::vector<uint8_t> bytes;
  bool keyCame = false;
  while (transport.connected() && !keyCame && !Fits(outcome.window, needed)) {
    WriteText(transport, NoticeLineBytes(SmallWindowText(outcome.window, needed)));
    transport.flush(-1);
    const uint64_t reports = transport.windowReports();
    int64_t lastByteMs = SteadyMs();
    while (transport.connected() && !keyCame && transport.windowReports() == reports) {
      // Only silence can end a key that waits for a lull, so the read gets what is left of it:
      // with lullMs 500 and the last byte 200 ms ago, 300. Otherwise the read waits without limit.
      const int64_t lullLeft = std::max<int64_t>(0, lastByteMs + lullMs - SteadyMs());
      bytes.clear();
      transport.read(bytes, input.waitsForLull() ? lullLeft : -1);
      if (!bytes.empty()) lastByteMs = SteadyMs();
      for (const uint8_t byte : bytes) {
        if (keyCame) {
          // The menu's, up to the cap of what comes before it: the key that went on is whole.
          if (outcome.ahead.size() < kMaxInputBeforeMenu) outcome.ahead.push_back(byte);
        } else {
          keyCame = input.byte(byte).has_value();
        }
      }
      if (!keyCame && input.waitsForLull() && SteadyMs() - lastByteMs >= lullMs)
        keyCame = input.lull().has_value();
    }
    // A missing or zero size keeps the last one known. A window still too small gets the notice
    // again, with its new numbers.
    if (const auto now = transport.window(); now && now->cols > 0 && now->rows > 0)
      outcome.window = *now;
  }
  outcome.enterForms = input.enterForms();
  return outcome;
}

}  // namespace board
