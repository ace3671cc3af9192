// The independent terminal emulator of the tests: xterm.js (tests/xterm/screen_check.js, run
// by node) draws the bytes a caller received and compares its screen with the node's dump.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "support/run_program.h"

namespace test {

// What the emulator says of `stream` against `local` (the node's screen dump, with "screen"
// and "cursor"): "same\n" on standard output and status 0 when every cell and the cursor match.
ProgramResult CompareOnTheEmulator(const std::string& stream, const nlohmann::json& local);

}  // namespace test
