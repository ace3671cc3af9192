/*
 * Builds what a door test starts from: the start settings of the test door program and a
 * DOOR32.SYS to go with them. Both take the temp directory and the io mode, and a test must pass
 * the same values to each for the two to agree.
 */
#include "doors/door_fixture.h"

#include "board/doors/door_slots.h"
#include "board/dropfile/drop_file.h"

namespace test {

std::string TestDoorPath() {
  return BuildPath("lightbar_test_door");
}

board::DoorStart TestDoorStart(const TempDir& temp, board::DoorIo io,
                               const std::vector<std::string>& args) {
  board::DoorStart start;
  start.arguments = {TestDoorPath()};
  start.arguments.insert(start.arguments.end(), args.begin(), args.end());
  start.environment = board::DoorEnvironment(temp.path());
  start.workingDir = temp.path();
  start.io = io;
  start.tty = board::DoorTty::Raw;  // the door's bytes exactly as it writes them
  return start;
}

const char* IoName(board::DoorIo io) {
  return io == board::DoorIo::Stdio ? "stdio" : "socket";
}

std::filesystem::path Door32For(const TempDir& temp, board::DoorIo io,
                                const std::string& realName) {
  board::DropInfo info;
  info.realName = realName;
  info.commType = io == board::DoorIo::Socket ? board::CommType::Telnet : board::CommType::Local;
  // A socket door is told the descriptor number its line has; a stdio door is marked Local and
  // gets 0.
  info.handle = io == board::DoorIo::Socket ? board::kDoorSocketHandle : 0;
  return board::WriteDropFile(temp.path(), board::DropKind::Door32, info);
}

}  // namespace test
