// The options of `serve` for its front door: timeouts, limits per address, the node range,
// trusted load balancers and the log.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "app/serve/server.h"

namespace app {

struct FrontOptions {
  int64_t idleTimeoutS = 600;
  int64_t stallTimeoutS = 60;
  int64_t loginTimeoutS = 60;
  int ipv6Prefix = 64;
  int perAddress = 2;
  std::string connectLimit = "10/60";
  int64_t banS = 600;
  int maxNodes = 32;
  int firstNode = 1;
  std::vector<std::string> proxyFrom;
  std::string log;

  void addTo(CLI::App& command);
  // Fills the server's settings; throws UsageError naming the bad value.
  void apply(ServerSettings& settings) const;
};

// The idle warning comes a minute before the end, or halfway for a timeout under two minutes.
int64_t IdleWarningMs(int64_t idleMs);

}  // namespace app
