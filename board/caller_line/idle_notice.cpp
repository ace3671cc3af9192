#include "board/caller_line/idle_notice.h"

#include <algorithm>
#include <memory>

#include "board/caller_line/line_stream.h"
#include "board/host_console/cell_painter.h"
#include "board/host_console/encoding.h"

namespace board {

namespace {
constexpr uint8_t kWarningColour = 0x4F;  // bright white on red
}  // namespace

std::string IdleWarningText(int64_t secondsLeft) {
  return "You have been idle: the call ends in " + std::to_string(secondsLeft) +
         " seconds unless you press a key.";
}

// The terminal's saved cursor is the module's (it saves and restores its own around the call),
// so the cursor goes back by an absolute move, never by a save and restore of ours.
std::string IdleWarningOnRow(int row, int cols, int64_t secondsLeft, pc::CursorPosition back) {
  std::string text = " " + IdleWarningText(secondsLeft) + " ";
  text.resize(std::min(text.size(), static_cast<size_t>(std::max(cols - 1, 0))));
  return CursorMoveBytes(std::nullopt, {1, row}) + ColorBytes(std::nullopt, kWarningColour) + text +
         ColorBytes(std::nullopt, 0x07) + CursorMoveBytes(std::nullopt, back);
}

std::string IdleWarningLine(int64_t secondsLeft) {
  return "\r\n" + IdleWarningText(secondsLeft) + "\r\n";
}

WatchedTransport::Notices IdleNoticesAsLines(Transport& line) {
  return {.warn = [&line](int64_t secondsLeft) { WriteText(line, IdleWarningLine(secondsLeft)); },
          .cleared = nullptr,
          .ended = nullptr};
}

WatchedTransport::Notices IdleNoticesOnScreen(LineStream& line, const pc::TextScreen& screen) {
  auto shown = std::make_shared<WindowSize>();  // the row the warning covers, and its cells
  return {.warn =
              [&line, &screen, shown](int64_t secondsLeft) {
                // On the last row the caller's window shows, within its columns.
                const WindowSize fit = line.mirror().shownOf(screen);
                shown->rows = fit.rows;
                shown->cols = fit.cols - 1;
                line.overlay(IdleWarningOnRow(fit.rows, fit.cols, secondsLeft, screen.cursor()));
              },
          .cleared =
              [&line, &screen, shown] {
                if (shown->rows > 0) line.overlay(RowBytes(screen, shown->rows, shown->cols));
              },
          .ended = nullptr};
}

}  // namespace board
