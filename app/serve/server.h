// The server of `lightbar serve`: accepts telnet, SSH and web callers and forks one node process per caller,
// each with the lowest free node number; refuses callers when every node is busy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/serve/node.h"
#include "board/module_loader.h"

namespace app {

struct ServerSettings {
  NodeSettings node;  // every node's settings; the server sets the node number
  std::string listen = "127.0.0.1";
  // Each transport's port, when it has one; 0: any free port.
  std::optional<uint16_t> port;
  std::optional<uint16_t> sshPort;
  std::optional<uint16_t> webPort;
  int maxNodes = 8;
};

inline constexpr const char* kAllNodesBusy = "All nodes are busy, please call again later.";

// Runs until SIGTERM or SIGINT; then stops the nodes too. Returns the exit status; throws
// ListenError when it cannot listen.
int RunServer(const ServerSettings& settings, board::LoadedModule& module);

}  // namespace app
