// The state directory of a board: the SSH host key, the user base, each node's drop files and
// the doors' locks.
#pragma once

#include <string>

namespace board {

// The state directory: `option` when given, else $XDG_STATE_HOME/lightbar, else
// ~/.local/state/lightbar.
std::string StateDirectory(const std::string& option);

}  // namespace board
