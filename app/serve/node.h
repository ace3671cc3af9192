// One node: the process that serves one caller, from the connection to the hang-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/serve/caller_line.h"
#include "board/board.h"
#include "board/line/terminal_setup.h"
#include "board/module_loader.h"

namespace app {

struct NodeSettings {
  // The caller's profile with this node's number; cols and rows are used when the client does
  // not report its window size.
  board::BoardSettings board;
  std::vector<std::string> args;
  std::string dumpScreens;  // a directory for node-N.json at the hang-up; empty: none
  // Without `open` each caller logs in as a user of the base in `stateDirectory`; with it every
  // caller is the user of `board.caller`.
  bool open = false;
  std::string stateDirectory;
  board::EncodingChoice encoding = board::EncodingChoice::Auto;
  LineSettings line;        // what the SSH and web transports need
  uint32_t paceBps = 0;     // the caller's output at most this many bits a second; 0: no pace
};

// Serves the caller on `socket` (closed on return). Returns the exit status of the node: 0 when
// the caller hung up.
int RunNode(int socket, TransportKind kind, const NodeSettings& settings,
            board::LoadedModule& module);

}  // namespace app
