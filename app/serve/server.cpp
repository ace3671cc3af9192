#include "app/serve/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <system_error>
#include <thread>

#include "app/command_error.h"
#include "app/serve/control_server.h"
#include "app/serve/lingering.h"
#include "app/serve/listener.h"
#include "app/serve/metrics_server.h"
#include "app/serve/node_table.h"
#include "app/serve/page_senders.h"
#include "app/serve/server_signals.h"
#include "app/serve/waiting_room.h"
#include "board/clock.h"
#include "board/doors/door_process.h"
#include "board/log/event_log.h"
#include "board/log/refusal_log.h"
#include "board/login/hash_gate.h"
#include "board/login/login_penalties.h"
#include "board/users/password.h"

namespace app {

namespace {

constexpr size_t kWaitingRoom = 512;  // connections whose PROXY header or web request is awaited
// The room's places one address may take: as many as a browser opens to one host (its page, its
// line, spares). A trusted balancer's connections are its callers' and take no share. The same
// share holds for the page answers being sent.
constexpr size_t kRoomShare = 6;
constexpr int64_t kPartialRecheckMs = 50;  // how often a part-sent header is looked at again

int64_t NowMs() {
  return board::SteadyMs();
}

int64_t WallMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void LogError(const std::string& text) {
  board::EventLog::Write(board::LogLine("error").add("message", text));
}

// The figures' counters, shared with the nodes: every process counts the lines it logs.
board::BoardCounters* counters = nullptr;

void CountLogLine(std::string_view text) {
  if (const auto fields = board::ReadLogLine(text)) counters->count(*fields);
}

// The accept loop: where each connection goes, from its accept through the waiting room to a
// node or a refusal.
class Server {
 public:
  Server(const ServerSettings& settings, board::LoadedModule& module,
         std::vector<TransportListener> listeners, ServerSignals& signals,
         board::NodeStatusTable& status, ControlServer& control, MetricsServer* metrics)
      : settings_(settings),
        module_(module),
        listeners_(std::move(listeners)),
        signals_(signals),
        status_(status),
        control_(control),
        metrics_(metrics),
        limits_(settings.limits),
        nodes_(settings.firstNode, settings.maxNodes) {
    if (settings.webPort)
      page_ = board::ServePage(board::EmbeddedWebAssets(), settings.node.line.web.page);
  }

  void run() {
    std::vector<pollfd> waits;
    while (!ServerSignals::stopRequested()) {
      waits.clear();
      waits.push_back({signals_.readEnd(), POLLIN, 0});
      for (const TransportListener& listener : listeners_)
        waits.push_back({listener.socket, POLLIN, 0});
      room_.addWaits(waits);
      lingering_.addWaits(waits);
      senders_.addWaits(waits);
      control_.addWaits(waits);
      if (metrics_) metrics_->addWaits(waits);
      const std::vector<int> partial = room_.partial();
      if (poll(waits.data(), waits.size(), nextWakeMs(!partial.empty())) < 0 && errno != EINTR)
        break;
      if (waits[0].revents & POLLIN) drainSignals();
      reap();
      if (ServerSignals::stopRequested()) break;
      const size_t first = 1 + listeners_.size();
      for (size_t i = first; i < waits.size(); ++i) {
        if (!waits[i].revents) continue;
        if (room_.holds(waits[i].fd))
          readWaiting(waits[i].fd);
        else if (lingering_.holds(waits[i].fd))
          lingering_.drain(waits[i].fd);
        else if (senders_.holds(waits[i].fd))
          senders_.sendMore(waits[i].fd, NowMs());
      }
      for (const int socket : partial)
        if (room_.holds(socket)) readWaiting(socket);
      control_.serve(waits);
      control_.expire(NowMs());
      if (metrics_) {
        metrics_->serve(waits);
        metrics_->expire(NowMs());
      }
      room_.expire(NowMs(), [this](const WaitingRoom::Guest& guest, bool forRequest) {
        logRefusal(guest.peer, forRequest ? "request-timeout" : "proxy-header-timeout", guest.kind);
      });
      lingering_.expire(NowMs());
      senders_.expire(NowMs(), [this](const std::string& peer) {
        logRefusal(peer, "send-timeout", TransportKind::Web);
      });
      for (const board::LogLine& line : refusals_.due(NowMs())) board::EventLog::Write(line);
      for (size_t i = 0; i < listeners_.size(); ++i)
        if (waits[i + 1].revents & POLLIN) acceptAll(listeners_[i]);
    }
    stopAll();
  }

 private:
  // Until the next deadline; soon when connections that sent part of their words are to be
  // read again.
  int nextWakeMs(bool partial) const {
    int64_t next = -1;
    for (const int64_t due :
         {room_.nextDeadlineMs(), lingering_.nextDeadlineMs(), senders_.nextDeadlineMs(),
          refusals_.nextDueMs(), control_.nextDeadlineMs(),
          metrics_ ? metrics_->nextDeadlineMs() : -1})
      if (due >= 0 && (next < 0 || due < next)) next = due;
    const int64_t limit = partial ? kPartialRecheckMs : 60000;
    if (next < 0) return partial ? static_cast<int>(limit) : -1;
    return static_cast<int>(std::clamp<int64_t>(next - NowMs(), 0, limit));
  }

  void drainSignals() {
    if (!signals_.drain()) return;
    if (!board::EventLog::Reopen())
      LogError(std::string("cannot reopen the log: ") + strerror(errno));
    nodes_.signalAll(SIGHUP);
  }

  void acceptAll(const TransportListener& listener) {
    AcceptWaiting(listener.socket, ServerSignals::stopRequested,
                  [&](int socket, const sockaddr* address, const std::string& from) {
                    arrived(socket, listener.kind, address, from);
                  });
  }

  void arrived(int socket, TransportKind kind, const sockaddr* address, const std::string& from) {
    if (trusted(address)) {
      seatInRoom(socket, {.kind = kind, .peer = from, .proxy = from, .share = {}}, false);
    } else if (kind == TransportKind::Web) {
      // Counted against the limits only once it asks for the line: a page load is no call.
      seatInRoom(socket, {.kind = kind, .peer = from, .proxy = {}, .share = key(from)}, true);
    } else {
      admit(socket, kind, from, {});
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
    if (!senders_.start(socket, peer, key(peer), answer.head, answer.body, NowMs()))
      refuse(socket, TransportKind::Web, peer, "senders-full", kRoomFull);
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
    const int node = nodes_.freeNode();
    if (node == 0) return refuse(socket, kind, peer, "busy", kAllNodesBusy);
    startNode(socket, kind, node, peer, address, via);
  }

  // The line, without waiting for the caller to take it; the connection lingers until the
  // caller has read it.
  void refuse(int socket, TransportKind kind, const std::string& peer, const char* reason,
              const char* text) {
    logRefusal(peer, reason, kind);
    lingering_.refuse(socket, RefusalBytes(kind, text), NowMs());
  }

  void startNode(int socket, TransportKind kind, int node, const std::string& peer,
                 const std::string& address, const std::string& via) {
    // The node's slot is ready before the node writes it, and its channel before the fork.
    status_.begin(node, peer, TransportName(kind), WallMs());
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
      settings.statusTable = &status_;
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
    nodes_.add(node,
               {.pid = pid, .peer = peer, .address = address, .kind = kind, .startMs = NowMs()});
    limits_.nodeStarted(address);
    board::LogLine line("connect");
    line.add("node", node).add("transport", TransportName(kind)).add("peer", peer);
    if (!via.empty()) line.add("via", via);
    board::EventLog::Write(line);
  }

  // In a new node: the server's signal handling and sockets are not the node's.
  void becomeNode() {
    HandleNodeSignals();
    signals_.leave();
    for (const TransportListener& listener : listeners_) close(listener.socket);
    room_.closeAll();
    lingering_.closeAll();
    senders_.closeAll();
    control_.closeInNode();
    if (metrics_) metrics_->closeInNode();
    // A node does not outlive its server.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
  }

  void reap() {
    const std::vector<NodeTable::Node> ended = nodes_.reap(NowMs());
    for (const NodeTable::Node& node : ended) limits_.nodeEnded(node.address);
    if (!ended.empty())
      control_.forgetEnded([this](int node) { return nodes_.nodes().contains(node); });
  }

  // Stops every node and waits for it.
  void stopAll() {
    for (const TransportListener& listener : listeners_) close(listener.socket);
    room_.closeAll();
    lingering_.closeAll();
    senders_.closeAll();
    for (const board::LogLine& line : refusals_.due(INT64_MAX)) board::EventLog::Write(line);
    nodes_.stopAll();
    // What a node that had to be killed left of its door: its cgroup, orphans now the server's.
    if (const int left = board::EndLeftoverDoors(); left > 0)
      board::EventLog::Write(board::LogLine("door-leftovers").add("processes", left));
    board::EventLog::Write(board::LogLine("stopped"));
  }

  const ServerSettings& settings_;
  board::LoadedModule& module_;
  std::vector<TransportListener> listeners_;
  ServerSignals& signals_;
  board::NodeStatusTable& status_;  // the nodes' slots, shared with them
  ControlServer& control_;
  MetricsServer* metrics_;  // null: no figures served
  board::AddressLimits limits_;
  NodeTable nodes_;
  WaitingRoom room_{kWaitingRoom, kRoomShare};   // connections that are not callers yet
  Lingering lingering_;                          // answered connections until they are read
  PageSenders senders_{kRoomShare, lingering_};  // the server's own web answers, being sent
  board::RefusalLog refusals_;
  board::ServedPage page_;
};

}  // namespace

int RunServer(const ServerSettings& settings, board::LoadedModule& module) {
  if (!board::EventLog::Open(settings.logPath))
    throw Failure("--log: cannot open " + settings.logPath + ": " + std::strerror(errno));
  for (const board::LogLine& line : settings.startEvents) board::EventLog::Write(line);
  // The orphans of a node's door come here when the node is gone, to be ended at the stop.
  board::DoorProcess::AdoptOrphans();
  const std::unique_ptr<board::NodeStatusTable> status =
      board::NodeStatusTable::Shared(settings.firstNode, settings.maxNodes);
  if (!status) throw Failure("no memory for the node table");
  ControlServer control(settings.node.stateDirectory, *status, settings.maxNodes,
                        settings.watchAllowed);
  const std::unique_ptr<board::BoardCounters> shared = board::BoardCounters::Shared();
  if (!shared) throw Failure("no memory for the board's figures");
  counters = shared.get();
  board::EventLog::Observe(CountLogLine);
  std::optional<MetricsServer> metrics;
  if (settings.metricsPort)
    metrics.emplace(settings.metricsAddress, *settings.metricsPort, *shared, *status,
                    settings.maxNodes);
  std::vector<TransportListener> listeners =
      OpenListeners(settings.listen, settings.port, settings.sshPort, settings.webPort);
  ServerSignals signals;
  // A node's SIGUSR1 says the sysop's control sent it a message; until the new node has its
  // handler, the signal is ignored rather than ending it.
  signal(SIGUSR1, SIG_IGN);
  for (const TransportListener& listener : listeners) {
    const board::LogLine listening = board::LogLine("listening")
                                         .add("transport", TransportName(listener.kind))
                                         .add("address", listener.address)
                                         .add("port", static_cast<int>(listener.port));
    board::EventLog::Write(listening);
    // Where the server listens goes to standard error in any case, for whoever started it.
    if (!settings.logPath.empty()) std::cerr << listening.text() << std::flush;
  }
  if (metrics) {
    const board::LogLine listening = board::LogLine("listening")
                                         .add("transport", "metrics")
                                         .add("address", metrics->address())
                                         .add("port", static_cast<int>(metrics->port()));
    board::EventLog::Write(listening);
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
  Server(settings, module, std::move(listeners), signals, *status, control,
         metrics ? &*metrics : nullptr)
      .run();
  board::EventLog::Observe(nullptr);
  return 0;
}

}  // namespace app
