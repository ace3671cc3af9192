// serve --metrics ADDR:PORT: the board's figures as OpenMetrics text at GET /metrics, for
// Prometheus. One request a connection, its head capped (board/web/request_head.h), answered at
// once and closed; anything else gets a short error status.
#pragma once

#include <poll.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "board/control/node_status.h"
#include "board/metrics/board_counters.h"

namespace app {

class MetricsServer {
 public:
  // Listens on `address` port `port`; throws ListenError (one line) when it cannot (an address
  // in use).
  MetricsServer(const std::string& address, uint16_t port, const board::BoardCounters& counters,
                const board::NodeStatusTable& nodes, int maxNodes);
  ~MetricsServer();
  MetricsServer(const MetricsServer&) = delete;
  MetricsServer& operator=(const MetricsServer&) = delete;

  const std::string& address() const { return address_; }
  uint16_t port() const { return port_; }
  void closeInNode();

  void addWaits(std::vector<pollfd>& waits) const;
  void serve(const std::vector<pollfd>& waits);
  void expire(int64_t nowMs);
  int64_t nextDeadlineMs() const;

 private:
  struct Connection {
    std::string bytes;
    int64_t deadlineMs = 0;
  };
  void accept();
  void read(int socket);
  void answer(int socket, const std::string& status, const std::string& type,
              const std::string& body);

  int listener_ = -1;
  std::string address_;
  uint16_t port_ = 0;
  const board::BoardCounters& counters_;
  const board::NodeStatusTable& nodes_;
  int maxNodes_;
  std::map<int, Connection> connections_;
};

// "ADDR:PORT" ("[ADDR]:PORT" for IPv6) as an address and a port; false when it is not one.
bool ParseMetricsAddress(const std::string& text, std::string& address, uint16_t& port);

}  // namespace app
