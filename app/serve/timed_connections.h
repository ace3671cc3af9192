// The connections of the server's small side listeners (the control socket, the metrics page):
// each socket with its state and the deadline of its request, in a map from the socket.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <vector>

namespace app {

// Of the waits that came back, the connections with something to read go to `ready`; true when
// the listener has callers waiting.
template <class Connection>
bool ReadySockets(const std::vector<pollfd>& waits, int listener,
                  const std::map<int, Connection>& connections, std::vector<int>& ready) {
  bool accepting = false;
  for (const pollfd& wait : waits) {
    if (!wait.revents || wait.fd < 0) continue;
    if (wait.fd == listener)
      accepting = true;
    else if (connections.contains(wait.fd))
      ready.push_back(wait.fd);
  }
  return accepting;
}

// Closes the connections whose deadline has passed, each after `last(socket)`.
template <class Connection, class Last>
void ExpireConnections(std::map<int, Connection>& connections, int64_t nowMs, Last last) {
  for (auto it = connections.begin(); it != connections.end();) {
    if (it->second.deadlineMs > nowMs) {
      ++it;
      continue;
    }
    last(it->first);
    close(it->first);
    it = connections.erase(it);
  }
}

// The earliest deadline of the connections; -1 for none.
template <class Connection>
int64_t NextDeadlineMs(const std::map<int, Connection>& connections) {
  int64_t next = -1;
  for (const auto& [socket, connection] : connections)
    if (next < 0 || connection.deadlineMs < next) next = connection.deadlineMs;
  return next;
}

}  // namespace app
