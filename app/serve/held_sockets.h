// Sockets that the server holds for a while without a node, each with its deadline (after
// which it is closed) and what the server keeps of it.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace app {

template <typename Kept>
class HeldSockets {
 public:
  size_t size() const { return held_.size(); }
  bool holds(int socket) const { return held_.contains(socket); }
  void hold(int socket, int64_t deadlineMs, Kept kept) {
    held_[socket] = {deadlineMs, std::move(kept)};
  }
  Kept& kept(int socket) { return held_.at(socket).kept; }
  const Kept& kept(int socket) const { return held_.at(socket).kept; }
  // Lets go of a socket, open, to whoever takes it on.
  void release(int socket) { held_.erase(socket); }
  void drop(int socket) {
    held_.erase(socket);
    ::close(socket);
  }

  void addWaits(std::vector<pollfd>& waits) const {
    forEach([&waits](int socket, const Kept&) { waits.push_back({socket, POLLIN, 0}); });
  }
  // Calls `visit(socket, kept)` for each socket held.
  template <typename Visit>
  void forEach(Visit visit) const {
    for (const auto& [socket, held] : held_) visit(socket, held.kept);
  }
  // The earliest deadline; -1 when none is held.
  int64_t nextDeadlineMs() const {
    int64_t next = -1;
    for (const auto& [socket, held] : held_)
      if (next < 0 || held.deadlineMs < next) next = held.deadlineMs;
    return next;
  }
  // Closes the sockets whose time is up.
  void expire(int64_t nowMs) {
    expire(nowMs, [](int, const Kept&) {});
  }
  // The same, telling `gone(socket, kept)` of each before it is closed.
  template <typename Gone>
  void expire(int64_t nowMs, Gone gone) {
    std::erase_if(held_, [nowMs, &gone](const auto& item) {
      if (nowMs < item.second.deadlineMs) return false;
      gone(item.first, item.second.kept);
      ::close(item.first);
      return true;
    });
  }
  // Closes every socket (in a new node, this process's copies only).
  void closeAll() {
    for (const auto& [socket, held] : held_) ::close(socket);
    held_.clear();
  }

 private:
  struct Held {
    int64_t deadlineMs = 0;
    Kept kept;
  };
  std::map<int, Held> held_;
};

}  // namespace app
