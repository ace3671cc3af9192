/*
 * Keeps the map of busy node numbers in step with the child processes. An ended child is matched
 * to its entry by pid, and erasing that entry frees the number for the next caller. Reaping does
 * not block, so the server's loop can call it on every turn. The stop signals the nodes and then
 * polls the same reaping until the map is empty, so ends during the stop are logged alike.
 */
#include "app/serve/node_table.h"

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "board/clock.h"
#include "board/log/event_log.h"

namespace app {

namespace {

std::string Ending(int status) {
  if (WIFEXITED(status)) return "exit-" + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal-") + std::to_string(WTERMSIG(status));
  return "unknown";
}

}  // namespace

int NodeTable::freeNode() const {
  const int last = first_ + count_ - 1;
  for (int node = first_; node <= last; ++node)
    if (!nodes_.contains(node)) return node;
  return 0;
}

std::vector<NodeTable::Node> NodeTable::reap(int64_t nowMs) {
  std::vector<Node> ended;
  int status = 0;
  pid_t pid = 0;
  // WNOHANG gives 0 while children still run and -1 when there are none, and both end the loop. A
  // pid without an entry, such as an adopted orphan's, is collected and ignored.
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
    for (auto it = nodes_.begin(); it != nodes_.end(); ++it) {
      if (it->second.pid != pid) continue;
      // A node that ended as it should has logged its end itself.
      if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        board::EventLog::Write(
            board::LogLine("disconnect")
                .add("node", it->first)
                .add("reason", "error")
                .addSeconds("seconds", static_cast<double>(nowMs - it->second.startMs) / 1e3)
                .add("status", Ending(status)));
      // Moved out before the erase, which invalidates the iterator; the break keeps the loop from
      // advancing it.
      ended.push_back(std::move(it->second));
      nodes_.erase(it);
      break;
    }
  }
  return ended;
}

void NodeTable::signalAll(int number) const {
  for (const auto& [node, entry] : nodes_) kill(entry.pid, number);
}

void NodeTable::stopAll() {
  signalAll(SIGTERM);
  // A node in a door ends the door as a carrier drop does (HUP, 2 s, TERM, 2 s, KILL) first.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  bool killed = false;
  while (!nodes_.empty()) {
    reap(board::SteadyMs());
    if (nodes_.empty()) break;
    if (!killed && std::chrono::steady_clock::now() > deadline) {
      signalAll(SIGKILL);
      killed = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace app
