// The node table the server keeps of its callers: one slot per node number, in memory shared
// with the node processes (mapped before they fork). A node writes its own slot as its call goes
// on (who, where, the line's counts); the server reads every slot to answer the sysop. The
// texts are written under a sequence count, so that a reader never takes half of an update.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace board {

// One node's call as the sysop sees it.
struct NodeStatus {
  int node = 0;
  std::string user;  // empty: not logged in yet
  std::string peer;
  std::string transport;
  std::string encoding;  // empty until the terminal is known
  int cols = 0;
  int rows = 0;
  std::string where;        // "login", "menu NAME", "pause", "door NAME", "show FILE"
  int64_t sinceMs = 0;      // the call's start, milliseconds since the epoch
  int64_t lastInputMs = 0;  // the caller's last byte, milliseconds since the epoch
  uint64_t bytesIn = 0;
  uint64_t bytesOut = 0;
};

class NodeStatusTable {
 public:
  static constexpr size_t kTextBytes = 64;
  struct Slot {
    std::atomic<uint32_t> sequence{0};  // odd while the texts are being written
    std::atomic<int32_t> busy{0};
    char user[kTextBytes] = {};
    char peer[kTextBytes] = {};
    char transport[16] = {};
    char encoding[16] = {};
    char where[kTextBytes] = {};
    std::atomic<int32_t> cols{0};
    std::atomic<int32_t> rows{0};
    std::atomic<int64_t> sinceMs{0};
    std::atomic<int64_t> lastInputMs{0};
    std::atomic<uint64_t> bytesIn{0};
    std::atomic<uint64_t> bytesOut{0};
  };

  // A table of `count` slots for nodes from `first`, shared with processes forked later; null
  // when the system gives no memory for it.
  static std::unique_ptr<NodeStatusTable> Shared(int first, int count);
  ~NodeStatusTable();
  NodeStatusTable(const NodeStatusTable&) = delete;
  NodeStatusTable& operator=(const NodeStatusTable&) = delete;

  int first() const { return first_; }
  int count() const { return count_; }
  // The slot of `node`; null outside the table.
  Slot* slot(int node) const;

  // The server: a call begins on `node` (the slot cleared), or ends.
  void begin(int node, std::string_view peer, std::string_view transport, int64_t nowMs);
  void end(int node);
  // The node: its texts.
  void setUser(int node, std::string_view user);
  void setWhere(int node, std::string_view where);
  void setTerminal(int node, std::string_view encoding, int cols, int rows);
  // The node: its line's counts, and the time of the caller's last byte.
  void setCounts(int node, uint64_t bytesIn, uint64_t bytesOut, int64_t lastInputMs);

  // The busy nodes, lowest first.
  std::vector<NodeStatus> busy() const;
  std::optional<NodeStatus> read(int node) const;

 private:
  NodeStatusTable(Slot* slots, int first, int count)
      : slots_(slots), first_(first), count_(count) {}
  void setText(int node, char (Slot::*field)[kTextBytes], std::string_view text);

  Slot* slots_;
  int first_;
  int count_;
};

}  // namespace board
