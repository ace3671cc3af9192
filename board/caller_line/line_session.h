// The node's caller as the host meets them on the line: the LineStream's input, with a repaint
// of the caller's whole screen from the local screen whenever the window changes, and the host's
// pause, which reads one whole key (Ctrl-L there repaints and goes on waiting).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "board/caller_line/line_stream.h"
#include "board/input_driver.h"
#include "board/menu_loop/session.h"

namespace board {

class LineSession : public InputDriver, public SessionUi {
 public:
  explicit LineSession(LineStream& line)
      : line_(line), windowReports_(line.transport().windowReports()) {}

  bool awaitInput(Board& board) override;
  bool idle(Board& board) override;
  void lineLull(Board& board) override { line_.lineLull(board); }
  std::optional<uint8_t> pauseKey(Board& board) override;
  // The caller's mouse clicks choose options while the module waits on the menu, and only then.
  void menuWaits(Board& board, const OfferedOptions& offered) override;
  void menuEnds(Board& board) override;
  // Waits until the line has caught up with what was left out, and has sent everything.
  void lastWords(Board& board) override;
  void userLeaves() override {
    if (leaves_) leaves_();
  }
  // Who is told that the caller chose to end the call (the node's watch of the line).
  void onUserLeaves(std::function<void()> told) { leaves_ = std::move(told); }
  void userAt(const std::string& where) override {
    if (at_) at_(where);
  }
  // Who is told where the caller is (the node's slot of the node table).
  void onUserAt(std::function<void(const std::string&)> told) { at_ = std::move(told); }

  // Draws the local screen on the caller's terminal, whole.
  void repaint(Board& board);

 private:
  void repaintIfResized(Board& board);

  LineStream& line_;
  uint64_t windowReports_;
  std::function<void()> leaves_;
  std::function<void(const std::string&)> at_;
};

}  // namespace board
