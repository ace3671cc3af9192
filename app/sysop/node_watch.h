// `nodes watch N` (and the watch key of wfc): the caller's screen drawn live in the sysop's
// terminal, at the caller's size, from the node's record of what the caller sees; CP437 glyphs
// as UTF-8 where the terminal's locale is UTF-8. Any key stops it; the end of the call ends it
// with a line.
#pragma once

#include <string>

namespace app {

// Watches `node` of the server at `socketPath` until a key or the call's end; says why it
// ended on standard output. A free node is said so. Returns the exit status (0).
int WatchNode(const std::string& socketPath, int node);

}  // namespace app
