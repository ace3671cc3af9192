// The caller's line that a board hands the lightbar run as a door, as its drop file names it:
// comm type 2, the inherited telnet socket of the handle; comm type 0, standard input and output.
#pragma once

#include <memory>
#include <string>

#include "board/caller_line/transport.h"
#include "board/dropfile/drop_file.h"

namespace app {

// The caller's transport. Throws Failure (one line) when the drop file names a line the door
// cannot take: a handle that is no connected socket, DOOR32.SYS's serial port handle. DOOR.SYS
// and DORINFO1.DEF name no handle: whatever port they name, the line of a door on Linux is its
// standard input and output.
// `io` "stdio" or "socket" overrides what the drop file says; empty: the drop file's (DOOR32.SYS
// comm type 0, or 2 with handle -1, is stdio). `connect` ("HOST:PORT"): the line is a plain
// connection to the board's port instead.
std::unique_ptr<board::Transport> OpenDoorLine(const board::DropFile& drop, const std::string& io,
                                               const std::string& connect);

}  // namespace app
