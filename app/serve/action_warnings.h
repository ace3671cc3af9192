// serve's look at every menu of the directory at start: one log line for each option whose
// action leads nowhere (a menu or file that is not there, a door the doors file lacks), so the
// sysop learns of it before a caller does. The server starts all the same.
#pragma once

#include <string>
#include <vector>

#include "board/doors/doors_file.h"
#include "board/log/event_log.h"

namespace app {

// `doors`: the doors file, or null without one (every door action then leads nowhere).
std::vector<board::LogLine> ActionWarnings(const std::string& menuDirectory,
                                           const board::DoorsFile* doors);

}  // namespace app
