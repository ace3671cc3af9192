#include "app/serve/node.h"

#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/report.h"
#include "board/session.h"
#include "app/serve/listener.h"
#include "app/serve/node_login.h"
#include "board/line/caller_terminal.h"
#include "board/line/encoding_transport.h"
#include "board/line/line_caller.h"
#include "board/line/terminal_setup.h"
#include "board/line/window_notice.h"

namespace app {

namespace {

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

// One logfmt line on standard error: what the node found of the caller's terminal.
void LogTerminal(int node, board::Encoding encoding, board::WindowSize window) {
  std::cerr << "event=terminal node=" << node << " encoding=" << board::EncodingName(encoding)
            << " cols=" << window.cols << " rows=" << window.rows << std::endl;
}

}  // namespace

int RunNode(int socket, TransportKind kind, const NodeSettings& settings,
            board::LoadedModule& module) {
  // An SSH caller's password is checked in the handshake, against the same user base.
  LineSettings line = settings.line;
  std::optional<board::CallerProfile> sshUser;
  if (kind == TransportKind::ssh && !settings.open)
    line.ssh.checkPassword = SshLoginCheck(settings.stateDirectory, settings.board.caller, sshUser);
  std::optional<CallerLine> opened = OpenCallerLine(socket, kind, line);
  if (!opened) return 0;
  board::Transport& connection = *opened->connection;
  // A browser's terminal reads UTF-8, always.
  const board::EncodingChoice choice =
      opened->utf8 ? board::EncodingChoice::Utf8 : settings.encoding;
  const board::TerminalSetup terminal = board::SetUpTerminal(connection, choice);
  if (!connection.connected()) return 0;
  board::EncodingTransport transport(connection, terminal.encoding);
  transport.unread(terminal.early);
  transport.dropLateReports(terminal.lateReports);
  board::BoardSettings boardSettings = settings.board;
  board::WindowSize window = terminal.window.value_or(board::WindowSize{});
  if (window.cols <= 0) window.cols = boardSettings.cols;
  if (window.rows <= 0) window.rows = boardSettings.rows;
  LogTerminal(boardSettings.caller.node, terminal.encoding, window);
  if (sshUser) {
    boardSettings.caller = *sshUser;
  } else if (!settings.open) {
    const auto user = LogInCaller(transport, settings.stateDirectory, boardSettings.caller);
    if (!user) return 0;
    boardSettings.caller = *user;
  }
  window = board::TellSmallWindow(transport, window);
  if (!transport.connected()) return 0;
  const board::WindowSize screen = board::ScreenForWindow(window);
  boardSettings.cols = screen.cols;
  boardSettings.rows = screen.rows;
  board::LineCaller caller(transport, {boardSettings.cols, boardSettings.rows, settings.paceBps});
  board::CallerTerminal callerTerminal(caller);
  board::RealClock clock;
  board::Board board(boardSettings, clock, caller, callerTerminal);
  // Until the caller hangs up, or quits in the pause after a choice.
  board::SessionOptions session;
  session.args = settings.args;
  board::RunMenuSession(board, module, session, callerTerminal);
  if (!settings.dumpScreens.empty()) DumpScreen(board, settings.dumpScreens);
  return 0;
}

}  // namespace app
