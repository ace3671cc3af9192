// The doors of one node: a "door NAME" action runs the sysop's door program for the node's
// caller. The node takes one of the door's slots (its node limit), writes the drop file into
// STATE/nodes/N/ with the comm type and handle the door really gets, starts the door in a
// session of its own, and passes its bytes through the node's line both ways (the encoding, the
// watch, the pace), the caller's window changes to its pty. When it ends, the caller hangs up or
// its time is up, its whole group is ended; each ended door is logged (event=door).
#pragma once

#include <string>

#include "board/caller_line/line_stream.h"
#include "board/doors/doors_file.h"
#include "board/menu_loop/session.h"

namespace board {

struct NodeDoorSettings {
  const board::DoorsFile* doors = nullptr;  // none: serve has no doors file
  std::string stateDirectory;
  bool cgroups = true;  // a cgroup per door where the node can make one; false: the sweep alone
  std::string boardName = "lightbar";  // the drop files' board and sysop
  std::string sysopName = "Sysop";
  uint32_t userRecord = 0;  // the caller's record number; 0: the node's number
};

class NodeDoors : public board::SessionDoors {
 public:
  NodeDoors(NodeDoorSettings settings, board::LineStream& line)
      : settings_(std::move(settings)), line_(line) {}
  std::string runDoor(board::Board& board, const std::string& name) override;

 private:
  NodeDoorSettings settings_;
  board::LineStream& line_;
};

}  // namespace board
