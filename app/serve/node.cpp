#include "app/serve/node.h"

#include <filesystem>
#include <fstream>

#include "app/report.h"
#include "board/session.h"
#include "app/serve/listener.h"
#include "app/serve/node_login.h"
#include "board/line/line_caller.h"
#include "board/telnet/telnet_transport.h"

namespace app {

namespace {

constexpr int64_t kNegotiationMs = 500;  // how long a client may take to report its window

// The node's local screen, as `lightbar call` reports it, written whole or not at all.
void DumpScreen(board::Board& board, const std::string& directory) {
  const nlohmann::json report = CallReport(board, {}, {}, false);
  const nlohmann::json dump = {{"node", board.records().caller().node},
                               {"screen", report["screen"]},
                               {"cursor", report["cursor"]}};
  const auto name = std::filesystem::path(directory) /
                    ("node-" + std::to_string(board.records().caller().node) + ".json");
  const auto partial = std::filesystem::path(name.string() + ".part");
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << dump.dump() << "\n";
    if (!out) return;
  }
  std::error_code error;
  std::filesystem::rename(partial, name, error);
}

}  // namespace

int RunNode(int socket, const NodeSettings& settings, board::LoadedModule& module) {
  board::TelnetTransport transport(socket, SocketPeerName(socket));
  transport.negotiate(kNegotiationMs);
  if (!transport.connected()) return 0;
  board::LineCaller caller(transport);
  board::BoardSettings boardSettings = settings.board;
  if (!settings.open) {
    const auto user = LogInCaller(transport, settings.stateDirectory, boardSettings.caller);
    if (!user) return 0;
    boardSettings.caller = *user;
  }
  if (const auto window = transport.window()) {
    if (window->cols) boardSettings.cols = window->cols;
    if (window->rows) boardSettings.rows = window->rows;
  }
  board::RealClock clock;
  board::Board board(boardSettings, clock, caller, caller);
  // Until the caller hangs up, or quits in the pause after a choice.
  board::SessionOptions session;
  session.args = settings.args;
  board::KeyWaitPause pause;
  board::RunMenuSession(board, module, session, pause);
  if (!settings.dumpScreens.empty()) DumpScreen(board, settings.dumpScreens);
  return 0;
}

}  // namespace app
