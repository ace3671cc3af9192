// What the door tests share: the tests' own door program, started as a node starts a door, and
// the drop file a node writes for it in each io mode.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "board/doors/door_process.h"
#include "support/run_program.h"

namespace test {

// build/lightbar_test_door (tests/doors/programs/test_door.cpp).
std::string TestDoorPath();
// The test door with `args`, to start in `temp` with a door's environment and io mode `io`.
board::DoorStart TestDoorStart(const TempDir& temp, board::DoorIo io,
                               const std::vector<std::string>& args);
// "stdio" or "socket", for a case's name.
const char* IoName(board::DoorIo io);
// The DOOR32.SYS a node writes in `temp` for a door in `io` and a caller of `realName`.
std::filesystem::path Door32For(const TempDir& temp, board::DoorIo io, const std::string& realName);

}  // namespace test
