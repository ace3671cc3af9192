// One node: the process that serves one caller, from the connection to the hang-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/serve/open_transport.h"
#include "board/board.h"
#include "board/caller_line/line_stream.h"
#include "board/caller_line/line_watch.h"
#include "board/caller_line/terminal_setup.h"
#include "board/control/node_status.h"
#include "board/doors/doors_file.h"
#include "board/host/module_loader.h"
#include "board/users/user_base_url.h"

namespace app {

struct NodeSettings {
  // The caller's profile with this node's number; cols and rows are used when the client does
  // not report its window size.
  board::BoardSettings board;
  std::vector<std::string> args;
  bool firstHighlight = true;  // a menu shown has its highlight on the first offered option
  std::string dumpScreens;     // a directory for node-N.json at the hang-up; empty: none
  // Without `open` each caller logs in as a user of the base at `users`; with it every caller
  // is the user of `board.caller`.
  bool open = false;
  board::UserBaseLocation users;
  board::EncodingChoice encoding = board::EncodingChoice::Auto;
  LineSettings line;     // what the SSH and web transports need
  uint32_t paceBps = 0;  // the caller's output at most this many bits a second; 0: no pace
  int64_t lullMs = board::kDefaultLineLullMs;  // a poll waits this long for the caller's next byte
  board::LineTimeouts timeouts;
  int64_t loginTimeoutMs = 60000;  // from the first prompt to a login; 0: no limit
  int v6PrefixBits = 64;           // how the penalties count an IPv6 caller's address
  std::string peer;  // the caller's address, "ADDRESS:PORT" (from the PROXY header when trusted)
  // The sysop's doors (serve --doors), read and checked at the server's start; null: none.
  std::shared_ptr<const board::DoorsFile> doors;
  std::string stateDirectory;  // where the doors' drop files (nodes/N/) and slots (doors/) go
  bool doorCgroups = true;     // a cgroup per door where the node can make one
  std::string boardName;       // the drop files' board name and sysop
  std::string sysopName;
  // The sysop's control: the node's end of its channel from the server (-1: none), the node
  // table it writes its slot of (null: none), and whether a sysop may watch the caller.
  int controlChannel = -1;
  board::NodeStatusTable* statusTable = nullptr;
  bool watchAllowed = true;
};

// Serves the caller on `socket` (closed on return) and logs the end of the call. Returns the
// exit status of the node: 0 when the call ended in one of the ways the log names.
int RunNode(int socket, TransportKind kind, const NodeSettings& settings,
            board::LoadedModule& module);

// Turns the node's SIGTERM into a shutdown of its line (logged as such); SIGHUP reopens the log.
void HandleNodeSignals();

}  // namespace app
