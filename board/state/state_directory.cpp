/*
 * Chooses a path without touching the disk; a variable set to nothing counts as unset, and the
 * last resort is relative to the working directory.
 */
#include "board/state/state_directory.h"

#include <cstdlib>

namespace board {

std::string StateDirectory(const std::string& option) {
  if (!option.empty()) return option;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
    return std::string(state) + "/lightbar";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.local/state/lightbar";
  return ".lightbar-state";
}

}  // namespace board
