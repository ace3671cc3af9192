// Mouse reports of the caller's terminal, as whole keys of the input stage: xterm's SGR form
// (ESC [ < button ; col ; row M, m for a release) and the X10 form (ESC [ M and three bytes, each
// 32 more than its value). The host asks for them only while a menu waits.
#pragma once

#include <optional>
#include <string_view>

#include "board/caller_input/key_reader.h"

namespace board {

// Asks the terminal for click reports in the SGR form, the X10 form where it has no other; and
// stops them.
inline constexpr std::string_view kMouseReportsOn = "\x1b[?1000;1006h";
inline constexpr std::string_view kMouseReportsOff = "\x1b[?1000;1006l";

struct MouseReport {
  int col = 0;  // the cell, from 1
  int row = 0;
  // A press of the first (left) button, with or without Shift, Alt or Ctrl: a click.
  bool click = false;
};

// The report `key` is; none when it is no mouse report (or one cut short or over the cap).
std::optional<MouseReport> MouseReportOf(const Key& key);

}  // namespace board
