#include "app/serve/node.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "app/caller_line.h"
#include "app/report.h"
#include "app/serve/node_control.h"
#include "app/serve/node_login.h"
#include "board/actions/menu_action.h"
#include "board/caller_line/terminal_setup.h"
#include "board/doors/door_session.h"
#include "board/files/whole_file.h"
#include "board/front/address_limits/address_limits.h"
#include "board/front/proxy/proxy_header.h"
#include "board/log/event_log.h"
#include "board/menu_loop/session.h"

namespace app {

namespace {

volatile std::sig_atomic_t stopNode = 0;

void OnStop(int) {
  stopNode = 1;
}
void OnReopen(int) {
  board::EventLog::RequestReopen();
}

// The node's local screen, as `lightbar call` reports it, written whole or not at all.
void DumpScreen(board::Board& board, const std::string& directory) {
  const int node = board.records().caller().node;
  const nlohmann::json report = CallReport(board, {}, {}, false);
  const nlohmann::json dump = {
      {"node", node}, {"screen", report["screen"]}, {"cursor", report["cursor"]}};
  const auto name = std::filesystem::path(directory) / ("node-" + std::to_string(node) + ".json");
  try {
    board::WriteWholeFile(name, dump.dump() + "\n", 0666);
  } catch (const board::WholeFileError& error) {
    board::EventLog::Write(board::LogLine("error")
                               .add("node", node)
                               .add("message", std::string("the screen dump: ") + error.what()));
  }
}

// What the node found of the caller's terminal, with the type its client names, if any.
void LogTerminal(int node, board::Encoding encoding, board::WindowSize window,
                 const std::optional<std::string>& type) {
  board::LogLine line("terminal");
  line.add("node", node)
      .add("encoding", board::EncodingName(encoding))
      .add("cols", window.cols)
      .add("rows", window.rows);
  if (type) line.add("type", *type);
  board::EventLog::Write(line);
}

// The call from the terminal's setup to its end; the line's watch says how it ended. What the
// caller's line asks of the node (the login, the log of the terminal, the menus) is here.
class NodeCall {
 public:
  // `lineUser` is the caller the transport's handshake logged in, if it did (an SSH password).
  // `control` is the node's side of the sysop's control: told who and where the caller is.
  NodeCall(board::WatchedTransport& line, const std::optional<board::CallerProfile>& lineUser,
           const NodeSettings& settings, NodeLoginSettings login, board::LoadedModule& module,
           NodeControl& control)
      : line_(line),
        lineUser_(lineUser),
        settings_(settings),
        login_(std::move(login)),
        module_(module),
        control_(control) {}

  void run(bool alwaysUtf8) {
    CallerLineSettings lineSettings;
    lineSettings.board = settings_.board;
    lineSettings.encoding = settings_.encoding;
    lineSettings.paceBps = settings_.paceBps;
    lineSettings.lullMs = settings_.lullMs;
    CallerLineHooks hooks;
    hooks.terminal = [this](board::Encoding encoding, board::WindowSize window,
                            const std::optional<std::string>& type) {
      LogTerminal(settings_.board.caller.node, encoding, window, type);
      control_.setTerminal(board::EncodingName(encoding), window.cols, window.rows);
    };
    // Without a login (`serve --open`, and no user from the handshake) the caller is the one
    // of the settings.
    if (lineUser_ || !settings_.open)
      hooks.logIn = [this](board::Transport& transport, board::EnterForms& enterForms) {
        return logIn(transport, enterForms);
      };
    hooks.session = [this](board::Board& board, board::LineStream& caller,
                           board::LineSession& lineSession) {
      session(board, caller, lineSession);
    };
    RunCallerLine(line_, alwaysUtf8, lineSettings, hooks);
  }

 private:
  std::optional<board::CallerProfile> logIn(board::Transport& transport,
                                            board::EnterForms& enterForms) {
    if (lineUser_) {
      control_.setUser(lineUser_->name);
      return lineUser_;
    }
    // Only bytes that move the login on are the caller's activity: what it drops keeps no one
    // on the line.
    line_.setEveryByteCounts(false);
    NodeLoginSettings login = login_;
    login.activity = [this] { line_.activity(); };
    const auto user =
        LogInCaller(transport, settings_.users, settings_.board.caller, login, enterForms);
    line_.setEveryByteCounts(true);
    if (user) control_.setUser(user->name);
    return user;
  }

  // Until the caller hangs up, or quits in the pause after a choice.
  void session(board::Board& board, board::LineStream& caller, board::LineSession& lineSession) {
    board::SessionOptions session;
    session.args = settings_.args;
    session.firstHighlight = settings_.firstHighlight;
    board::NodeDoors doors({settings_.doors.get(), settings_.stateDirectory, settings_.doorCgroups,
                            settings_.boardName, settings_.sysopName},
                           caller);
    session.doors = &doors;
    session.actionRefused = [&board](const board::MenuAction& action, const std::string& why) {
      board::EventLog::Write(board::LogLine("action-refused")
                                 .add("node", board.records().caller().node)
                                 .add("action", board::ActionText(action))
                                 .add("why", why));
    };
    // The caller's choice to leave is taken as it is read: a hang-up that comes after it does
    // not make the call's end a hang-up, and a session that ends without it ended by one.
    lineSession.onUserLeaves([this] { line_.callerLeaves(); });
    lineSession.onUserAt([this](const std::string& where) { control_.setWhere(where); });
    if (settings_.open && !lineUser_) control_.setUser(board.records().caller().name);
    control_.onScreen(&caller, &board.machine().screen);
    board::RunMenuSession(board, module_, session, lineSession);
    control_.onScreen(nullptr, nullptr);
    caller.finish(board);
    line_.setNotices({});
    line_.endCall();
    if (!settings_.dumpScreens.empty()) DumpScreen(board, settings_.dumpScreens);
  }

  board::WatchedTransport& line_;
  const std::optional<board::CallerProfile>& lineUser_;
  const NodeSettings& settings_;
  const NodeLoginSettings login_;
  board::LoadedModule& module_;
  NodeControl& control_;
};

}  // namespace

void HandleNodeSignals() {
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnStop;
  sigaction(SIGTERM, &action, nullptr);
  action.sa_handler = OnReopen;
  action.sa_flags = SA_RESTART;
  sigaction(SIGHUP, &action, nullptr);
  NodeControl::HandleSignal();
}

int RunNode(int socket, TransportKind kind, const NodeSettings& settings,
            board::LoadedModule& module) {
  const int node = settings.board.caller.node;
  const int64_t startMs = board::SteadyMs();
  // A transport that checks a password in its handshake (SSH's) checks it against the same
  // user base.
  LineSettings lineSettings = settings.line;
  std::optional<board::CallerProfile> lineUser;
  NodeLoginSettings login;
  login.timeoutMs = settings.loginTimeoutMs;
  login.peer = settings.peer;
  login.address = board::LimitKey(board::AddressOf(settings.peer), settings.v6PrefixBits);
  if (!settings.open)
    lineSettings.ssh.checkPassword =
        SshLoginCheck(settings.users, settings.board.caller, login, lineUser);
  const std::unique_ptr<board::Transport> opened =
      OpenTransport(socket, kind, lineSettings, settings.peer);
  const auto logEnd = [&](const char* reason, uint64_t in, uint64_t out) {
    const double seconds = static_cast<double>(board::SteadyMs() - startMs) / 1000.0;
    board::EventLog::Write(board::LogLine("disconnect")
                               .add("node", node)
                               .add("reason", reason)
                               .addSeconds("seconds", seconds)
                               .add("bytes_in", in)
                               .add("bytes_out", out));
  };
  if (!opened) {
    logEnd("hangup", 0, 0);
    return 0;
  }
  // A PROXY header is taken only from the load balancers the server trusts, before the fork;
  // one that reaches a node is a caller naming an address of its choice.
  if (board::StartsLikeProxyHeader(opened->firstBytes())) {
    board::EventLog::Write(
        board::LogLine("refused").add("peer", settings.peer).add("reason", "proxy-header"));
    opened->hangUp();
    logEnd("hangup", 0, 0);
    return 0;
  }
  // Every read from here on (the probe, the login, the menu, the pause) is bounded by the
  // line's idle time, and every write by its stall time.
  board::WatchedTransport line(*opened, settings.timeouts, board::SteadyMs, &stopNode);
  NodeControl control(settings.controlChannel, settings.statusTable, node, settings.watchAllowed);
  control.watchLine(line);
  if (line.connected())
    NodeCall(line, lineUser, settings, login, module, control).run(opened->alwaysUtf8());
  LogRefusedRequests(*opened, node, settings.peer);
  // The board ended the call: the caller quit, or did not log in.
  line.setNotices({});
  if (line.connected()) line.quit();
  line.setSideWork({});
  control.callEnds(std::string("the call ended: ") + board::LineEndName(line.end()));
  logEnd(board::LineEndName(line.end()), line.bytesIn() + opened->droppedBytes(), line.bytesOut());
  return 0;
}

}  // namespace app
