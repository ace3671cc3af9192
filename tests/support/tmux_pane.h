// A tmux server of the test's own, with one pane (80 by 25 unless told) running a real client.
#pragma once

#include <string>
#include <vector>

#include "support/run_program.h"

namespace test {

class TmuxPane {
 public:
  TmuxPane(std::string tmux, const std::string& command, int cols = 80, int rows = 25);
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // The pane's text; with `escapes`, its colours as SGR sequences too, and every row's trailing
  // blanks kept.
  std::string capture(bool escapes = false);
  void keys(const std::string& key);
  // The pane takes a new size, as a caller's window does when dragged.
  void resize(int cols, int rows);
  // Bytes typed into the pane as they are (a mouse report, say).
  void bytes(const std::string& raw);
  // A tmux format of the pane ("#{mouse_sgr_flag}": its program asked for SGR mouse reports).
  std::string format(const std::string& formatText);
  bool waitFor(const std::string& text, int timeoutMs = 5000);
  // The pane's row (from 1) with its SGR sequences.
  std::string row(int number);
  bool waitForRow(int number, const std::string& text, int timeoutMs = 5000);

 private:
  ProgramResult run(std::vector<std::string> args);

  std::string tmux_;
  std::string socket_;
};

}  // namespace test
