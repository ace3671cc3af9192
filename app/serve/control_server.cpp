/*
 * Serves the sysop's requests on a Unix socket in the state directory and passes them on to the
 * nodes. The owner's poll loop drives it: addWaits lists the sockets, serve reads requests and
 * accepts clients, and expire drops the late ones. A client sits in connections_ until its request
 * is whole, then gets an answer and is closed. Each node has a channel in nodes_, made by
 * openChannel and filed by nodeStarted; relay writes to it and wakes the node with a signal.
 */
#include "app/serve/control_server.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/command_error.h"
#include "app/serve/node_control.h"
#include "app/serve/timed_connections.h"
#include "board/clock.h"
#include "board/log/event_log.h"

namespace app {

namespace {

// Counts clients whose request is still incomplete; accept turns further ones away.
constexpr size_t kMaxConnections = 16;
constexpr int64_t kRequestMs = 5000;

// Wall time, for the status times that nodesJson reports. Request deadlines use SteadyMs instead,
// so a change of the system clock does not move them.
int64_t WallMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

sockaddr_un SocketAddress(const std::string& path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The path needs its terminating NUL inside sun_path, hence >=: with 108 bytes, as on Linux, the
  // longest path is 107 characters.
  if (path.size() >= sizeof address.sun_path)
    throw Failure("the control socket's path is too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

void Send(int socket, const std::string& bytes) {
  // MSG_NOSIGNAL keeps a client that has left from killing the server with SIGPIPE, and
  // MSG_DONTWAIT keeps a slow one from stalling it. The reply is best effort, so the result is
  // dropped.
  ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)sent;
}

board::LogLine SysopLine(const char* action, int node) {
  board::LogLine line("sysop");
  line.add("action", action);
  // Node numbers start at 1; 0 stands for all of them.
  if (node > 0)
    line.add("node", node);
  else
    line.add("node", "all");
  return line;
}

}  // namespace

// A bad state directory, an overlong path or a failed socket call throws. Another server on the
// path, or a failed bind or listen, is only logged and leaves listener_ at -1, so the server can
// run on without a control socket.
ControlServer::ControlServer(const std::string& stateDirectory, board::NodeStatusTable& table,
                             int maxNodes, bool watchAllowed)
    : path_(stateDirectory + "/control.sock"),
      table_(table),
      maxNodes_(maxNodes),
      watchAllowed_(watchAllowed) {
  std::error_code error;
  std::filesystem::create_directories(stateDirectory, error);
  // Sets the mode on a directory that already existed as well, and also catches a failed
  // create_directories, whose error is not looked at.
  if (chmod(stateDirectory.c_str(), 0700) != 0)
    throw Failure("the state directory " + stateDirectory + ": " + std::strerror(errno));
  const sockaddr_un address = SocketAddress(path_);
  listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener_ < 0) throw Failure(std::string("the control socket: ") + std::strerror(errno));
  // A socket left by a server that is gone is taken over; one that answers is another server's.
  const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe >= 0) {
    // connect succeeds only when a process listens there; a socket file left behind refuses it.
    const bool answered =
        connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    if (answered) {
      close(listener_);
      // With -1 here and the return before unlink, neither this constructor nor the destructor
      // removes the other server's socket file.
      listener_ = -1;
      board::EventLog::Write(board::LogLine("error").add(
          "message", "another server answers " + path_ +
                         ": this one has no control socket (give it a --state of its own)"));
      return;
    }
  }
  // bind fails on a path that exists, even when nothing listens on it.
  unlink(path_.c_str());
  // bind creates the file with 0777 less the umask: 0777 & ~0177 is 0600, so the socket is closed
  // to others from its first moment. The umask belongs to the whole process and is put back at
  // once.
  const mode_t before = umask(0177);
  const bool bound =
      bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  umask(before);
  if (!bound || chmod(path_.c_str(), 0600) != 0 || listen(listener_, 16) != 0) {
    // Saved before close, which may change errno.
    const std::string why = std::strerror(errno);
    close(listener_);
    listener_ = -1;
    board::EventLog::Write(
        board::LogLine("error").add("message", "no control socket at " + path_ + ": " + why));
  }
}

ControlServer::~ControlServer() {
  // Only the holder of the listener removes the path. After closeInNode listener_ is -1, so a
  // node's copy of this object leaves the server's file alone.
  if (listener_ >= 0) {
    close(listener_);
    unlink(path_.c_str());
  }
  for (const auto& [socket, connection] : connections_) close(socket);
  for (const auto& [node, link] : nodes_) close(link.channel);
  if (pendingChannel_ >= 0) close(pendingChannel_);
}

// Call this before starting a node and nodeStarted after it. The server's end waits in
// pendingChannel_ in between, and the node's end is returned, or -1 on failure. SOCK_SEQPACKET
// keeps message boundaries, so two messages never run together.
int ControlServer::openChannel() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return -1;
  // An end still pending belongs to a start that never reached nodeStarted.
  if (pendingChannel_ >= 0) close(pendingChannel_);
  pendingChannel_ = ends[0];
  return ends[1];
}

void ControlServer::nodeStarted(int node, pid_t pid, int nodeEnd) {
  // The server gives up its copy of the node's end, otherwise the channel would stay open after
  // the node has gone.
  if (nodeEnd >= 0) close(nodeEnd);
  nodes_[node] = {pid, pendingChannel_};
  pendingChannel_ = -1;
}

void ControlServer::nodeEnded(int node) {
  const auto it = nodes_.find(node);
  // An unknown or already ended node changes nothing, so a repeated call does no harm.
  if (it == nodes_.end()) return;
  if (it->second.channel >= 0) close(it->second.channel);
  nodes_.erase(it);
  table_.end(node);
}

void ControlServer::forgetEnded(const std::function<bool(int)>& stillOn) {
  // Collected first, because nodeEnded erases from nodes_ and would invalidate the iterator of a
  // loop over it.
  std::vector<int> ended;
  for (const auto& [node, link] : nodes_)
    if (!stillOn(node)) ended.push_back(node);
  for (const int node : ended) nodeEnded(node);
}

// Drops the descriptors a node has inherited from the server. It does not unlink the path, which
// the server still uses.
void ControlServer::closeInNode() {
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
  for (const auto& [socket, connection] : connections_) close(socket);
  connections_.clear();
  for (const auto& [node, link] : nodes_) close(link.channel);
  nodes_.clear();
  if (pendingChannel_ >= 0) close(pendingChannel_);
  pendingChannel_ = -1;
}

void ControlServer::addWaits(std::vector<pollfd>& waits) const {
  if (listener_ >= 0) waits.push_back({listener_, POLLIN, 0});
  for (const auto& [socket, connection] : connections_) waits.push_back({socket, POLLIN, 0});
}

void ControlServer::serve(const std::vector<pollfd>& waits) {
  std::vector<int> ready;
  const bool accepting = ReadySockets(waits, listener_, connections_, ready);
  // Requests are read before new clients are accepted, so that places freed by finished ones
  // count: with 16 waiting and one answered now, a new client still gets in.
  for (const int socket : ready) read(socket);
  if (accepting) accept();
}

void ControlServer::accept() {
  // Takes everyone queued; the listener is non-blocking, so accept4 fails once the queue is empty
  // and ends the loop.
  for (;;) {
    const int socket = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (socket < 0) return;
    ucred peer = {};
    socklen_t length = sizeof peer;
    // The kernel records these credentials when the client connects, so they do not rest on
    // anything the client says.
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
        (peer.uid != getuid() && peer.uid != 0)) {
      board::EventLog::Write(board::LogLine("sysop")
                                 .add("action", "refused")
                                 .add("reason", "uid")
                                 .add("uid", static_cast<int64_t>(peer.uid))
                                 .add("pid", static_cast<int64_t>(peer.pid)));
      Send(socket, board::ErrorLine("only the server's user or root may use this socket"));
      close(socket);
      continue;
    }
    if (connections_.size() >= kMaxConnections) {
      Send(socket, board::ErrorLine("too many requests at once"));
      close(socket);
      continue;
    }
    // The deadline is set once and is not extended by later bytes: a client accepted at 20000 has
    // until 25000 to complete its request.
    connections_[socket] = {{}, board::SteadyMs() + kRequestMs};
  }
}

void ControlServer::refuse(int socket, const std::string& text) {
  Send(socket, board::ErrorLine(text));
  close(socket);
}

void ControlServer::read(int socket) {
  Connection& connection = connections_[socket];
  char bytes[board::kMaxRequest + 1];
  const ssize_t n = recv(socket, bytes, sizeof bytes, MSG_DONTWAIT);
  // Nothing to read yet: the connection stays for the next poll.
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // End of stream and any other receive error both go to ended(), which decides what the bytes so
  // far amount to.
  board::ControlRequestReader::Step step =
      n <= 0 ? board::ControlRequestReader::Step(connection.reader.ended())
             : connection.reader.feed({bytes, static_cast<size_t>(n)});
  // The request is not whole yet; the reader stays in connections_ and goes on with the next
  // bytes.
  if (std::holds_alternative<std::monostate>(step)) return;
  // From here the connection reference is dangling. The socket is no longer in the table, so
  // answer or refuse has to close it.
  connections_.erase(socket);
  if (const auto* error = std::get_if<board::ControlRequestReader::Error>(&step))
    return refuse(socket, error->text);
  answer(socket, std::get<board::ControlRequest>(step));
}

void ControlServer::answer(int socket, const board::ControlRequest& request) {
  using board::ControlVerb;
  const int node = request.node;
  switch (request.verb) {
    case ControlVerb::Nodes:
      Send(socket, nodesJson() + "\n");
      close(socket);
      return;
    case ControlVerb::Watch: {
      if (!nodes_.contains(node))
        return refuse(socket, "node " + std::to_string(node) + " is free");
      if (!watchAllowed_) return refuse(socket, "watching is off on this server (--no-watch)");
      // Sent before the node gets the socket, so the OK line comes ahead of anything the node
      // writes to it.
      Send(socket, board::OkLine("watching node " + std::to_string(node)));
      if (!relay(node, "watch", socket)) return refuse(socket, "the node does not answer");
      board::EventLog::Write(SysopLine("watch", node));
      close(socket);
      return;
    }
    case ControlVerb::End:
    case ControlVerb::Say: {
      const bool end = request.verb == ControlVerb::End;
      const std::string message = (end ? "end " : "say ") + request.text;
      if (node == 0) {
        int told = 0;
        // A node that cannot be reached does not stop the others: with three nodes and one
        // failure, told is 2.
        for (const auto& [number, link] : nodes_) told += relay(number, message) ? 1 : 0;
        board::EventLog::Write(SysopLine("say", 0).add("nodes", told));
        Send(socket, board::OkLine("said to " + std::to_string(told) + " nodes"));
        close(socket);
        return;
      }
      if (!nodes_.contains(node))
        return refuse(socket, "node " + std::to_string(node) + " is free");
      if (!relay(node, message)) return refuse(socket, "the node does not answer");
      board::EventLog::Write(SysopLine(end ? "end" : "say", node));
      Send(socket, board::OkLine());
      close(socket);
      return;
    }
  }
}

// Returns false when the node is unknown or the send fails. The signal follows the message, so the
// node finds it waiting when it wakes.
bool ControlServer::relay(int node, const std::string& message, int socket) {
  const auto it = nodes_.find(node);
  if (it == nodes_.end() || !SendToNode(it->second.channel, message, socket)) return false;
  kill(it->second.pid, SIGUSR1);
  return true;
}

std::string ControlServer::nodesJson() const {
  // Read once, so all rows are measured against the same moment. The division drops the fraction:
  // 61999 ms shows as 61 seconds.
  const int64_t now = WallMs();
  nlohmann::json nodes = nlohmann::json::array();
  for (const board::NodeStatus& status : table_.busy()) {
    nodes.push_back({{"node", status.node},
                     {"user", status.user},
                     {"peer", status.peer},
                     {"transport", status.transport},
                     {"encoding", status.encoding},
                     {"cols", status.cols},
                     {"rows", status.rows},
                     {"where", status.where},
                     {"since_ms", status.sinceMs},
                     {"seconds", (now - status.sinceMs) / 1000},
                     {"idle", (now - status.lastInputMs) / 1000},
                     {"bytes_in", status.bytesIn},
                     {"bytes_out", status.bytesOut}});
  }
  // Counted from the rows just built, so busy and free add up to maxNodes_: 3 rows out of 8 leave
  // 5.
  const int busy = static_cast<int>(nodes.size());
  return nlohmann::json{{"server", std::filesystem::path(path_).parent_path().string()},
                        {"pid", getpid()},
                        {"busy", busy},
                        {"free", maxNodes_ - busy},
                        {"nodes", nodes}}
      .dump();
}

// nowMs must come from the SteadyMs clock, on which accept set the deadlines. The callback tells a
// late client why it is dropped.
void ControlServer::expire(int64_t nowMs) {
  ExpireConnections(connections_, nowMs,
                    [](int socket) { Send(socket, board::ErrorLine("the request is not whole")); });
}

int64_t ControlServer::nextDeadlineMs() const {
  return NextDeadlineMs(connections_);
}

}  // namespace app
