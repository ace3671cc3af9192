// The caller's line that a board hands the lightbar run as a door, as its drop file names it:
// comm type 2, the inherited telnet socket of the handle; comm type 0, standard input and output.
#pragma once

#include <memory>

#include "board/dropfile/drop_file.h"
#include "board/line/transport.h"

namespace app {

// The caller's transport. Throws Failure (one line) when the drop file names a line the door
// cannot take: a handle that is no open socket, a serial port.
std::unique_ptr<board::Transport> OpenDoorLine(const board::DropInfo& info);

}  // namespace app
