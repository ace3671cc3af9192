// `lightbar nodes`: who is on a running server's nodes, and the sysop's hand on them: watch a
// caller's screen, end a call, say a word to callers. Each talks to the server's control socket
// in its state directory (--state), so each server of several is asked on its own.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/command_error.h"
#include "app/commands.h"
#include "app/sysop/control_client.h"
#include "app/sysop/node_watch.h"

namespace app {

namespace {

// One set of values shared by the list and its subcommands; at most one subcommand is parsed, so
// watch and end can both fill node, and end and say can both fill text.
struct NodesOptions {
  std::string state;
  bool json = false;
  int node = 0;
  std::string target;  // say: a node or "all"
  std::string text;
};

// Local time from milliseconds since the epoch; the division drops the fraction, so 1999 counts as
// second 1. The result is 19 characters, the width its column in the table gets.
std::string Clock(int64_t epochMs) {
  const time_t seconds = static_cast<time_t>(epochMs / 1000);
  tm local = {};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Pads to the width plus one separating space: "via" in a cell of 6 becomes 7 characters. Longer
// text is not cut; it gets its one space and pushes the rest of its row to the right.
std::string Cell(std::string text, size_t width) {
  if (text.size() >= width) return text + " ";
  text.resize(width + 1, ' ');
  return text;
}

// Asks once and prints either JSON lines or a table. Parsing is told not to throw, so a malformed
// answer shows up as a discarded value and ends in the same Failure as one without "nodes".
int RunList(const NodesOptions& options) {
  const std::string path = ControlSocketPath(options.state);
  const nlohmann::json answer =
      nlohmann::json::parse(AskControl(path, {board::ControlVerb::Nodes, 0, {}}), nullptr, false);
  if (answer.is_discarded() || !answer.contains("nodes"))
    throw Failure("the server's answer is not a node table");
  const std::string server = answer.value("server", "");
  if (options.json) {
    // The node is taken by value because the server's name is added to it, so that lines gathered
    // from several servers can be told apart.
    for (nlohmann::json node : answer["nodes"]) {
      node["server"] = server;
      std::cout << node.dump() << "\n";
    }
    return 0;
  }
  std::cout << "server " << server << " (pid " << answer.value("pid", 0)
            << "): " << answer.value("busy", 0) << " busy, " << answer.value("free", 0)
            << " free\n";
  // With nobody on, the summary line above is the whole output and no table header follows.
  if (answer["nodes"].empty()) return 0;
  std::cout << Cell("node", 4) << Cell("user", 16) << Cell("address", 22) << Cell("via", 6)
            << Cell("encoding", 8) << Cell("window", 7) << Cell("where", 20) << Cell("since", 19)
            << Cell("idle", 5) << Cell("in", 9) << "out\n";
  for (const nlohmann::json& node : answer["nodes"]) {
    const std::string user = node.value("user", "");
    // A width of 0 leaves the window cell empty rather than showing "0x0".
    const int cols = node.value("cols", 0);
    std::cout << Cell(std::to_string(node.value("node", 0)), 4)
              << Cell(user.empty() ? "login" : user, 16) << Cell(node.value("peer", ""), 22)
              << Cell(node.value("transport", ""), 6) << Cell(node.value("encoding", ""), 8)
              << Cell(
                     cols ? std::to_string(cols) + "x" + std::to_string(node.value("rows", 0)) : "",
                     7)
              << Cell(node.value("where", ""), 20)
              << Cell(Clock(node.value("since_ms", int64_t{0})), 19)
              << Cell(std::to_string(node.value("idle", int64_t{0})), 5)
              << Cell(std::to_string(node.value("bytes_in", uint64_t{0})), 9)
              << node.value("bytes_out", uint64_t{0}) << "\n";
  }
  return 0;
}

int RunWatch(const NodesOptions& options) {
  return WatchNode(ControlSocketPath(options.state), options.node);
}

// The confirmation is reached only when the server agreed: AskControl throws on an error answer.
// The text may be empty, as --say is optional.
int RunEnd(const NodesOptions& options) {
  AskControl(ControlSocketPath(options.state),
             {board::ControlVerb::End, options.node, options.text});
  std::cout << "node " << options.node << ": the call is ended\n";
  return 0;
}

// Node 0 in the request stands for every caller. It is reached only through the word "all", since
// a typed 0 is refused below.
int RunSay(const NodesOptions& options) {
  int node = 0;
  if (options.target != "all") {
    try {
      size_t used = 0;
      node = std::stoi(options.target, &used);
      // stoi stops at the first character that is no digit, so "12x" gives 12 with used at 2 of 3
      // characters and is refused here. The throw lands in the catch below, together with stoi's
      // own errors for text without a number or one too large for an int.
      if (used != options.target.size() || node < 1) throw std::invalid_argument("node");
    } catch (const std::exception&) {
      throw UsageError("say: a node number or all, not " + options.target);
    }
  }
  const std::string answer =
      AskControl(ControlSocketPath(options.state), {board::ControlVerb::Say, node, options.text});
  // For one node the reply is worded here. For all, the server's own words are printed without
  // their first three characters and their last: "ok 3 callers" and a newline, 13 characters,
  // gives the 9 of "3 callers".
  std::cout << (node ? "node " + options.target + ": said" : answer.substr(3, answer.size() - 4))
            << "\n";
  return 0;
}

// Runs before a request is sent, so unsuitable text is reported as a usage error without
// contacting the server.
void CheckText(const std::string& text) {
  if (const auto why = board::CheckSayText(text)) throw UsageError(*why);
}

}  // namespace

// The options are on the heap and held by the returned runner, because CLI11 writes into them
// during parsing, after this function has returned. The runner also keeps plain pointers to the
// subcommands, so the program object must still exist when it runs.
CommandRunner AddNodesCommand(CLI::App& program) {
  auto options = std::make_shared<NodesOptions>();
  CLI::App* command = program.add_subcommand(
      "nodes", "who is on a running server's nodes; watch a caller, end a call, say a word");
  const char* stateHelp =
      "the server's state directory, where its control socket is (default: "
      "$XDG_STATE_HOME/lightbar, else ~/.local/state/lightbar)";
  command->add_option("--state", options->state, stateHelp);
  command->add_flag("--json", options->json, "one JSON object per node, on a line each");
  // No subcommand at all is allowed and means the list.
  command->require_subcommand(0, 1);
  CLI::App* watch = command->add_subcommand(
      "watch", "the caller's screen, live, at the caller's size; any key stops");
  watch->add_option("node", options->node, "the node")->required()->check(CLI::Range(1, 65535));
  CLI::App* end =
      command->add_subcommand("end", "ends a call: the caller gets the line, then the hang-up");
  end->add_option("node", options->node, "the node")->required()->check(CLI::Range(1, 65535));
  end->add_option("--say", options->text, "the line the caller gets (printable, one line)");
  CLI::App* say = command->add_subcommand(
      "say", "one line over the bottom row of a caller's screen, until a key or 30 seconds");
  say->add_option("node", options->target, "the node, or all")->required();
  say->add_option("text", options->text, "the line (printable)")->required();
  // The same variable as on the parent command, so --state can stand before or after the
  // subcommand's name.
  for (CLI::App* sub : {watch, end, say}) sub->add_option("--state", options->state, stateHelp);
  command->footer(
      "The server answers on STATE/control.sock for its own user and root only. Every action "
      "is logged: event=sysop action=watch|end|say node=N.");
  return [options, watch, end, say] {
    if (watch->parsed()) return RunWatch(*options);
    if (end->parsed()) {
      CheckText(options->text);
      return RunEnd(*options);
    }
    if (say->parsed()) {
      CheckText(options->text);
      return RunSay(*options);
    }
    return RunList(*options);
  };
}

}  // namespace app
