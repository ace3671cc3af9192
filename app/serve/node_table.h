// The server's table of nodes: which node number serves which caller (its process, its peer,
// its transport, since when), the lowest free number for the next caller, and the reaping of
// nodes that ended.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/serve/open_transport.h"

namespace app {

class NodeTable {
 public:
  struct Node {
    pid_t pid = 0;
    std::string peer;     // the caller's "ADDRESS:PORT" as logged
    std::string address;  // the caller's address, as the limits count it
    TransportKind kind = TransportKind::Telnet;
    int64_t startMs = 0;
  };

  // Node numbers first .. first + count - 1.
  NodeTable(int first, int count) : first_(first), count_(count) {}

  // The lowest node number without a caller; 0 when all are busy.
  int freeNode() const;
  void add(int node, Node entry) { nodes_[node] = std::move(entry); }
  bool empty() const { return nodes_.empty(); }
  // Node number → its caller, in node order.
  const std::map<int, Node>& nodes() const { return nodes_; }

  // Takes the nodes whose process ended, logging those that did not end as they should (the
  // others have logged their end themselves). Returns them.
  std::vector<Node> reap(int64_t nowMs);
  void signalAll(int number) const;
  // Stops every node and waits for it: SIGTERM, then SIGKILL after a while.
  void stopAll();

 private:
  int first_ = 1;
  int count_ = 0;
  std::map<int, Node> nodes_;
};

}  // namespace app
