#include "app/serve/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <span>
#include <system_error>
#include <thread>

#include "app/command_error.h"
#include "app/serve/control_server.h"
#include "app/serve/held_sockets.h"
#include "app/serve/listener.h"
#include "app/serve/waiting_room.h"
#include "board/log/event_log.h"
#include "board/log/refusal_log.h"
#include "board/login/hash_gate.h"
#include "board/login/login_penalties.h"
#include "board/users/password.h"

namespace app {

namespace {

// Signals reach the accept loop through a pipe, so that it never misses one.
int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t stopRequested = 0;

constexpr size_t kWaitingRoom = 512;  // connections whose PROXY header or web request is awaited
// The room's places one address may take: as many as a browser opens to one host (its page, its
// line, spares). A trusted balancer's connections are its callers' and take no share.
constexpr size_t kRoomShare = 6;
constexpr size_t kMaxSending = 256;        // page answers being sent at once
constexpr int64_t kSendingMs = 30000;      // to send one
constexpr int64_t kPartialRecheckMs = 50;  // how often a part-sent header is looked at again
constexpr int64_t kLingerMs = 2000;        // a refused caller's last chance to read the line
constexpr size_t kMaxLingering = 256;      // refused connections kept for that; others close

void OnSignal(int number) {
  const int saved = errno;
  if (number == SIGTERM || number == SIGINT) stopRequested = 1;
  const char byte = static_cast<char>(number);
  ssize_t written = write(signalPipe[1], &byte, 1);
  (void)written;
  errno = saved;
}

void Handle(int number, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(number, &action, nullptr);
}

int64_t NowMs() {
  return board::SteadyMs();
}

int64_t WallMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A listening socket and the transport of the callers it takes.
struct TransportListener {
  int socket = -1;
  TransportKind kind = TransportKind::Telnet;
  std::string address;
  uint16_t port = 0;
};

// A refusal in the transport's form: a line for telnet, a 503 page for the web, nothing for SSH
// (its client says the connection closed).
std::string RefusalBytes(TransportKind kind, const char* text) {
  switch (kind) {
    case TransportKind::Telnet:
      return std::string(text) + "\r\n";
    case TransportKind::Web: {
      const std::string body = std::string(text) + "\n";
      return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
             "Connection: close\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    case TransportKind::Ssh:
      return {};
  }
  return {};
}

void LogError(const std::string& text) {
  board::EventLog::Write(board::LogLine("error").add("message", text));
}

class Server {
 public:
  Server(const ServerSettings& settings, board::LoadedModule& module,
         std::vector<TransportListener> listeners, board::NodeStatusTable& table,
         ControlServer& control)
      : settings_(settings),
        module_(module),
        listeners_(std::move(listeners)),
        limits_(settings.limits),
        table_(table),
        control_(control) {
    if (settings.webPort)
      page_ = board::ServePage(board::EmbeddedWebAssets(), settings.node.line.web.page);
  }

  void run() {
    std::vector<pollfd> waits;
    while (!stopRequested) {
      waits.clear();
      waits.push_back({signalPipe[0], POLLIN, 0});
      for (const TransportListener& listener : listeners_)
        waits.push_back({listener.socket, POLLIN, 0});
      room_.addWaits(waits);
      lingering_.addWaits(waits);
      senders_.forEach([&waits](int socket, const Outgoing&) {
        waits.push_back({socket, POLLOUT, 0});
      });
      control_.addWaits(waits);
      const std::vector<int> partial = room_.partial();
      if (poll(waits.data(), waits.size(), nextWakeMs(!partial.empty())) < 0 && errno != EINTR)
        break;
      if (waits[0].revents & POLLIN) drainSignals();
      reap();
      if (stopRequested) break;
      const size_t first = 1 + listeners_.size();
      for (size_t i = first; i < waits.size(); ++i) {
        if (!waits[i].revents) continue;
        if (room_.holds(waits[i].fd))
          readWaiting(waits[i].fd);
        else if (lingering_.holds(waits[i].fd))
          drainLingering(waits[i].fd);
        else if (senders_.holds(waits[i].fd))
          sendMore(waits[i].fd);
      }
      for (const int socket : partial)
        if (room_.holds(socket)) readWaiting(socket);
      control_.serve(waits);
      control_.expire(NowMs());
      room_.expire(NowMs(), [this](const WaitingRoom::Guest& guest, bool forRequest) {
        logRefusal(guest.peer, forRequest ? "request-timeout" : "proxy-header-timeout", guest.kind);
      });
      lingering_.expire(NowMs());
      senders_.expire(NowMs(), [this](int, const Outgoing& out) {
        sent(out);
        logRefusal(out.peer, "send-timeout", TransportKind::Web);
      });
      for (const board::LogLine& line : refusals_.due(NowMs())) board::EventLog::Write(line);
      for (size_t i = 0; i < listeners_.size(); ++i)
        if (waits[i + 1].revents & POLLIN) acceptAll(listeners_[i]);
    }
    stopAll();
  }

 private:
  struct Node {
    pid_t pid = 0;
    std::string address;  // the caller's, for the limits
    int64_t startMs = 0;
  };
  struct Refused {};  // a refused connection, held until its caller has read the line
  // An answer of the server's own on the web port, sent as the connection takes it.
  struct Outgoing {
    std::string head;
    std::string_view body;  // in the page, or a static text
    size_t sent = 0;        // of head and body together
    std::string peer;       // whose share of the senders it takes
  };

  // Until the next deadline; soon when connections that sent part of their words are to be
  // read again.
  int nextWakeMs(bool partial) const {
    int64_t next = -1;
    for (const int64_t due : {room_.nextDeadlineMs(), lingering_.nextDeadlineMs(),
                              senders_.nextDeadlineMs(), refusals_.nextDueMs(),
                              control_.nextDeadlineMs()})
      if (due >= 0 && (next < 0 || due < next)) next = due;
    const int64_t limit = partial ? kPartialRecheckMs : 60000;
    if (next < 0) return partial ? static_cast<int>(limit) : -1;
    return static_cast<int>(std::clamp<int64_t>(next - NowMs(), 0, limit));
  }

  void drainSignals() {
    char bytes[64];
    ssize_t n = 0;
    bool reopen = false;
    while ((n = read(signalPipe[0], bytes, sizeof bytes)) > 0)
      for (ssize_t i = 0; i < n; ++i) reopen |= bytes[i] == SIGHUP;
    if (!reopen) return;
    if (!board::EventLog::Reopen())
      LogError(std::string("cannot reopen the log: ") + strerror(errno));
    for (const auto& [node, info] : nodes_) kill(info.pid, SIGHUP);
  }

  // Takes every connection that waits, so that a burst of callers meets no full queue; a
  // round ends after a queue's worth, so that signals and ended nodes are seen between rounds.
  void acceptAll(const TransportListener& listener) {
    for (int taken = 0; taken < SOMAXCONN && !stopRequested; ++taken) {
      sockaddr_storage peer = {};
      socklen_t length = sizeof peer;
      const int socket = accept4(listener.socket, reinterpret_cast<sockaddr*>(&peer), &length,
                                 SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (socket < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
          LogError(std::string("cannot accept: ") + std::strerror(errno));
        return;
      }
      TuneCallerSocket(socket);
      const auto* address = reinterpret_cast<const sockaddr*>(&peer);
      const std::string from = PeerName(address, length);
      if (trusted(address)) {
        seatInRoom(socket, {.kind = listener.kind, .peer = from, .proxy = from, .share = {}},
                   false);
      } else if (listener.kind == TransportKind::Web) {
        // Counted against the limits only once it asks for the line: a page load is no call.
        seatInRoom(socket, {.kind = listener.kind, .peer = from, .proxy = {}, .share = key(from)},
                   true);
      } else {
        admit(socket, listener.kind, from, {});
      }
    }
  }

  bool trusted(const sockaddr* address) const {
    return std::any_of(
        settings_.proxyFrom.begin(), settings_.proxyFrom.end(),
        [address](const board::Cidr& range) { return board::CidrContains(range, address); });
  }

  // What the limits count a peer's address as.
  std::string key(const std::string& peer) const {
    return board::LimitKey(board::AddressOf(peer), settings_.limits.v6PrefixBits);
  }

  void seatInRoom(int socket, WaitingRoom::Guest guest, bool forRequest) {
    const TransportKind kind = guest.kind;
    const std::string peer = guest.peer;
    const WaitingRoom::Place place = forRequest ? room_.awaitRequest(socket, guest, NowMs())
                                                : room_.awaitHeader(socket, guest, NowMs());
    if (place == WaitingRoom::Place::Full)
      refuse(socket, kind, peer, "room-full", kRoomFull);
    else if (place == WaitingRoom::Place::OverShare)
      refuse(socket, kind, peer, "room-share", kPerAddressBusy);
  }

  // What a waiting connection's bytes decide: nothing yet, a refusal, or a caller.
  void readWaiting(int socket) {
    WaitingRoom::Guest guest;
    board::RequestHead head;
    switch (room_.read(socket, guest, head)) {
      case WaitingRoom::Step::Waiting:
      case WaitingRoom::Step::Gone:
        return;
      case WaitingRoom::Step::BadHeader:
        logRefusal(guest.proxy, "proxy-header", guest.kind);
        return;
      case WaitingRoom::Step::HeaderRead:
        if (guest.kind != TransportKind::Web)
          return admit(socket, guest.kind, guest.peer, guest.proxy);
        guest.share = key(guest.peer);
        return seatInRoom(socket, guest, true);
      case WaitingRoom::Step::RequestCame: {
        const board::FrontAnswer answer = board::AnswerFront(head, page_, settings_.webAccess);
        if (!answer.line) return answerWeb(socket, guest.peer, answer);
        // Only the line is a call: it counts against the limits and takes a node.
        if (!counted(socket, guest.kind, guest.peer)) return;
        return seat(socket, guest.kind, guest.peer, guest.proxy);
      }
    }
  }

  // The server's own answer to a web request: sent as far as the connection takes it now, the
  // rest as it takes more.
  void answerWeb(int socket, const std::string& peer, const board::FrontAnswer& answer) {
    if (answer.refusal) logRefusal(peer, answer.refusal, TransportKind::Web);
    // A browser that reads its page slowly holds a sender: each address has its share.
    const std::string share = key(peer);
    if (senders_.size() >= kMaxSending || sending_[share] >= kRoomShare) {
      if (sending_[share] == 0) sending_.erase(share);
      return refuse(socket, TransportKind::Web, peer, "senders-full", kRoomFull);
    }
    ++sending_[share];
    senders_.hold(socket, NowMs() + kSendingMs, {answer.head, answer.body, 0, peer});
    sendMore(socket);
  }

  void sent(const Outgoing& out) {
    const auto it = sending_.find(key(out.peer));
    if (it != sending_.end() && --it->second == 0) sending_.erase(it);
  }

  void sendMore(int socket) {
    Outgoing& out = senders_.kept(socket);
    const size_t total = out.head.size() + out.body.size();
    while (out.sent < total) {
      const bool inHead = out.sent < out.head.size();
      const char* from =
          inHead ? out.head.data() + out.sent : out.body.data() + (out.sent - out.head.size());
      const size_t left = inHead ? out.head.size() - out.sent : total - out.sent;
      const ssize_t n = ::send(socket, from, left, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n <= 0) {
        sent(out);
        return senders_.drop(socket);
      }
      out.sent += static_cast<size_t>(n);
    }
    // All sent: the request is drained and the connection closed once the browser has read it.
    shutdown(socket, SHUT_WR);
    sent(out);
    senders_.release(socket);
    lingering_.hold(socket, NowMs() + kLingerMs, {});
  }

  // A refusal in the log: the first of its address's window whole, the others summed up.
  void logRefusal(const std::string& peer, const std::string& reason, TransportKind kind) {
    board::LogLine line("refused");
    line.add("peer", peer).add("reason", reason).add("transport", TransportName(kind));
    if (auto first = refusals_.refused(key(peer), reason, std::move(line), NowMs()))
      board::EventLog::Write(*first);
  }

  // A caller from `peer`: a node, or a refusal with its reason.
  void admit(int socket, TransportKind kind, const std::string& peer, const std::string& via) {
    if (counted(socket, kind, peer)) seat(socket, kind, peer, via);
  }

  // Counts a connection against its address's rate; false when it was refused for that.
  bool counted(int socket, TransportKind kind, const std::string& peer) {
    if (limits_.count(board::AddressOf(peer), NowMs()) == board::Admission::Admit) return true;
    refuse(socket, kind, peer, "banned", kBanned);
    return false;
  }

  void seat(int socket, TransportKind kind, const std::string& peer, const std::string& via) {
    const std::string address = board::AddressOf(peer);
    if (limits_.seat(address) != board::Admission::Admit)
      return refuse(socket, kind, peer, "per-address", kPerAddressBusy);
    const int node = freeNode();
    if (node == 0) return refuse(socket, kind, peer, "busy", kAllNodesBusy);
    startNode(socket, kind, node, peer, address, via);
  }

  // The line, without waiting for the caller to take it; then the connection closes once the
  // caller has read it or after a while (closing with the caller's bytes unread would reset the
  // connection, and the line could be lost).
  void refuse(int socket, TransportKind kind, const std::string& peer, const char* reason,
              const char* text) {
    logRefusal(peer, reason, kind);
    const std::string bytes = RefusalBytes(kind, text);
    ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)sent;
    shutdown(socket, SHUT_WR);
    if (lingering_.size() >= kMaxLingering) {
      uint8_t discard[512];
      while (recv(socket, discard, sizeof discard, MSG_DONTWAIT) > 0) {
      }
      close(socket);
      return;
    }
    lingering_.hold(socket, NowMs() + kLingerMs, {});
  }

  void drainLingering(int socket) {
    uint8_t discard[4096];
    const ssize_t n = recv(socket, discard, sizeof discard, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n > 0) return;
    lingering_.drop(socket);
  }

  void startNode(int socket, TransportKind kind, int node, const std::string& peer,
                 const std::string& address, const std::string& via) {
    // The node's slot is ready before the node writes it.
    table_.begin(node, peer, TransportName(kind), WallMs());
    const int channel = control_.openChannel();
    const pid_t pid = fork();
    if (pid < 0) {
      LogError(std::string("cannot start a node: ") + std::strerror(errno));
      close(socket);
      control_.nodeStarted(node, 0, channel);
      control_.nodeEnded(node);
      return;
    }
    if (pid == 0) {
      becomeNode();
      fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) & ~O_NONBLOCK);
      NodeSettings settings = settings_.node;
      settings.board.caller.node = static_cast<uint16_t>(node);
      settings.peer = peer;
      settings.controlChannel = channel;
      settings.statusTable = &table_;
      settings.watchAllowed = settings_.watchAllowed;
      int status = 1;
      try {
        status = RunNode(socket, kind, settings, module_);
      } catch (const std::exception& error) {
        LogError("node " + std::to_string(node) + ": " + error.what());
      }
      std::fflush(nullptr);
      _exit(status);
    }
    close(socket);
    control_.nodeStarted(node, pid, channel);
    nodes_[node] = {pid, address, NowMs()};
    limits_.nodeStarted(address);
    board::LogLine line("connect");
    line.add("node", node).add("transport", TransportName(kind)).add("peer", peer);
    if (!via.empty()) line.add("via", via);
    board::EventLog::Write(line);
  }

  // In a new node: the server's signal handling and sockets are not the node's.
  void becomeNode() {
    for (int number : {SIGINT, SIGCHLD}) Handle(number, SIG_DFL);
    Handle(SIGPIPE, SIG_IGN);
    HandleNodeSignals();
    for (const TransportListener& listener : listeners_) close(listener.socket);
    close(signalPipe[0]);
    close(signalPipe[1]);
    room_.closeAll();
    lingering_.closeAll();
    senders_.closeAll();
    sending_.clear();
    control_.closeInNode();
    // A node does not outlive its server.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
  }

  // The lowest node number without a caller; 0 when all are busy.
  int freeNode() const {
    const int last = settings_.firstNode + settings_.maxNodes - 1;
    for (int node = settings_.firstNode; node <= last; ++node)
      if (!nodes_.contains(node)) return node;
    return 0;
  }

  void reap() {
    int status = 0;
    pid_t pid = 0;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
      for (auto it = nodes_.begin(); it != nodes_.end(); ++it) {
        if (it->second.pid != pid) continue;
        limits_.nodeEnded(it->second.address);
        control_.nodeEnded(it->first);
        // A node that ended as it should has logged its end itself.
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0))
          board::EventLog::Write(
              board::LogLine("disconnect")
                  .add("node", it->first)
                  .add("reason", "error")
                  .addSeconds("seconds", static_cast<double>(NowMs() - it->second.startMs) / 1e3)
                  .add("status", Ending(status)));
        nodes_.erase(it);
        break;
      }
    }
  }

  static std::string Ending(int status) {
    if (WIFEXITED(status)) return "exit-" + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal-") + std::to_string(WTERMSIG(status));
    return "unknown";
  }

  // Stops every node and waits for it: SIGTERM, then SIGKILL after a while.
  void stopAll() {
    for (const TransportListener& listener : listeners_) close(listener.socket);
    room_.closeAll();
    lingering_.closeAll();
    senders_.closeAll();
    for (const board::LogLine& line : refusals_.due(INT64_MAX)) board::EventLog::Write(line);
    for (const auto& [node, info] : nodes_) kill(info.pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    bool killed = false;
    while (!nodes_.empty()) {
      reap();
      if (nodes_.empty()) break;
      if (!killed && std::chrono::steady_clock::now() > deadline) {
        for (const auto& [node, info] : nodes_) kill(info.pid, SIGKILL);
        killed = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    board::EventLog::Write(board::LogLine("stopped"));
  }

  const ServerSettings& settings_;
  board::LoadedModule& module_;
  std::vector<TransportListener> listeners_;
  board::AddressLimits limits_;
  std::map<int, Node> nodes_;                   // node number → its process
  WaitingRoom room_{kWaitingRoom, kRoomShare};  // connections that are not callers yet
  HeldSockets<Refused> lingering_;              // refused connections until their line is read
  HeldSockets<Outgoing> senders_;               // the server's own web answers, being sent
  std::map<std::string, size_t> sending_;       // senders per address
  board::RefusalLog refusals_;
  board::ServedPage page_;
  board::NodeStatusTable& table_;  // the nodes' slots, shared with them
  ControlServer& control_;
};

}  // namespace

int RunServer(const ServerSettings& settings, board::LoadedModule& module) {
  if (!board::EventLog::Open(settings.logPath))
    throw Failure("--log: cannot open " + settings.logPath + ": " + std::strerror(errno));
  for (const board::LogLine& line : settings.startEvents) board::EventLog::Write(line);
  const std::unique_ptr<board::NodeStatusTable> table =
      board::NodeStatusTable::Shared(settings.firstNode, settings.maxNodes);
  if (!table) throw Failure("no memory for the node table");
  ControlServer control(settings.node.stateDirectory, *table, settings.maxNodes,
                        settings.watchAllowed);
  std::vector<TransportListener> listeners;
  auto open = [&](std::optional<uint16_t> port, TransportKind kind) {
    if (!port) return;
    try {
      const Listener bound = OpenListener(settings.listen, *port);
      listeners.push_back({bound.socket, kind, bound.address, bound.port});
    } catch (...) {
      for (const TransportListener& listener : listeners) close(listener.socket);
      throw;
    }
  };
  open(settings.port, TransportKind::Telnet);
  open(settings.sshPort, TransportKind::Ssh);
  open(settings.webPort, TransportKind::Web);
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) throw Failure(std::strerror(errno));
  Handle(SIGCHLD, OnSignal);
  Handle(SIGTERM, OnSignal);
  Handle(SIGINT, OnSignal);
  Handle(SIGHUP, OnSignal);
  Handle(SIGPIPE, SIG_IGN);
  for (const TransportListener& listener : listeners) {
    const board::LogLine listening = board::LogLine("listening")
                                         .add("transport", TransportName(listener.kind))
                                         .add("address", listener.address)
                                         .add("port", static_cast<int>(listener.port));
    board::EventLog::Write(listening);
    // Where the server listens goes to standard error in any case, for whoever started it.
    if (!settings.logPath.empty()) std::cerr << listening.text() << std::flush;
  }
  // The nodes' password checks, a core's worth at once: more would only add up their memory.
  std::optional<board::HashGate> gate;
  try {
    gate.emplace(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    board::HashGate::Use(&*gate);
  } catch (const std::system_error& error) {
    LogError(std::string("password checks without a limit at once: ") + error.what());
  }
  if (!settings.node.open) {
    board::PreparePasswordChecks();
    // The penalties' table, made before the first node forks so that every node shares it.
    if (!board::LoginPenalties::Shared()) LogError("failed logins go without penalties: no memory");
  }
  Server(settings, module, std::move(listeners), *table, control).run();
  close(signalPipe[0]);
  close(signalPipe[1]);
  return 0;
}

}  // namespace app
