// The server of `lightbar serve`: accepts telnet, SSH and web callers and forks one node process
// per caller, each with the lowest free node number. Callers it refuses (every node busy, too
// many nodes or connections from one address) are answered by the server itself, without a
// process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/serve/node.h"
#include "board/front/address_limits/address_limits.h"
#include "board/front/address_ranges/cidr.h"
#include "board/host/module_loader.h"
#include "board/log/event_log.h"
#include "board/web/served_page.h"

namespace app {

struct ServerSettings {
  NodeSettings node;  // every node's settings; the server sets the node number and peer
  std::string listen = "127.0.0.1";
  // Each transport's port, when it has one; 0: any free port.
  std::optional<uint16_t> port;
  std::optional<uint16_t> sshPort;
  std::optional<uint16_t> webPort;
  int maxNodes = 32;
  int firstNode = 1;
  board::AddressLimitSettings limits;
  std::vector<board::Cidr> proxyFrom;       // load balancers whose PROXY header is taken
  board::WebAccess webAccess;               // the Host names and origins the web port knows
  std::string logPath;                      // empty: standard error
  std::vector<board::LogLine> startEvents;  // logged first, once the log is open
  bool watchAllowed = true;                 // the sysop may watch callers (serve --no-watch)
  std::string metricsAddress;               // serve --metrics: where the figures are served
  std::optional<uint16_t> metricsPort;      // none: no figures served
};

inline constexpr const char* kAllNodesBusy = "All nodes are busy, please call again later.";
inline constexpr const char* kPerAddressBusy =
    "Too many calls from your address at once, please call again later.";
inline constexpr const char* kBanned = "Too many calls from your address, please wait a while.";
inline constexpr const char* kRoomFull = "The board is busy, please call again later.";

// Runs until SIGTERM or SIGINT; then stops the nodes too. SIGHUP reopens the log file. Returns
// the exit status.
int RunServer(const ServerSettings& settings, board::LoadedModule& module);

}  // namespace app
