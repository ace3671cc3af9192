// `lightbar wfc`: the board at a glance in the sysop's terminal, full screen: the nodes (who,
// where, since, idle, bytes), refreshed each second, today's figures and the last events of
// the log (--log), and keys to watch a caller, end a call or say a word.
#include <CLI/CLI.hpp>
#include <ctime>
#include <deque>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/command_error.h"
#include "app/commands.h"
#include "app/sysop/control_client.h"
#include "app/sysop/node_watch.h"
#include "board/control/control_request.h"
#include "board/metrics/log_stats.h"
#include "board/sysop_terminal/curses.h"

namespace app {

namespace {

// The oldest event is dropped beyond this number, so a long watch over a busy log does not grow
// the list without end.
constexpr size_t kEventsKept = 200;

struct WfcOptions {
  std::string state;
  std::string log;
};

std::string Clock() {
  const time_t now = time(nullptr);
  tm local = {};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// The log as it grows: each look reads what was added since the last.
class LogFollower {
 public:
  explicit LogFollower(std::string path) : path_(std::move(path)) {}
  // Opens the file anew each time, so a log that does not exist yet or was replaced under the same
  // path is picked up at a later look. The figures gathered so far are kept when reading starts
  // over.
  void look() {
    if (path_.empty()) return;
    std::ifstream in(path_, std::ios::binary);
    if (!in) return;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < offset_) offset_ = 0;  // rotated: read it from its start
    in.seekg(offset_);
    std::string line;
    while (std::getline(in, line)) {
      // Reaching the end of the file inside getline means the line had no newline yet. With "abc",
      // a newline and "de" in the file, the offset moves to 4 and stays there, and the next look
      // begins at "de".
      if (in.eof()) break;  // a line still being written: read it whole next time
      // The one added is the newline, which getline takes but does not store.
      offset_ += static_cast<std::streamoff>(line.size() + 1);
      if (const auto fields = board::ReadLogLine(line)) stats_.add(*fields);
      // Complete lines are kept as events even when they could not be read into fields.
      events_.push_back(line);
      if (events_.size() > kEventsKept) events_.pop_front();
    }
  }
  const std::deque<std::string>& events() const { return events_; }
  board::DayFigures today() const { return stats_.days(1, board::TodayUtc()).front(); }
  bool following() const { return !path_.empty(); }

 private:
  std::string path_;
  std::streamoff offset_ = 0;
  board::LogStats stats_;
  std::deque<std::string> events_;
};

// The full-screen view and its state. One thread does everything in turn: fetch the nodes, read
// the log, draw, then wait for a key, so an action may use the list just drawn without it changing
// underneath.
class Wfc {
 public:
  Wfc(const WfcOptions& options) : socket_(ControlSocketPath(options.state)), log_(options.log) {}

  // Each round redraws from fresh data. The wait for a key is also the clock: getch gives ERR
  // after a second without one, and the loop goes round again.
  int run() {
    start();
    for (;;) {
      refreshNodes();
      log_.look();
      draw();
      const int key = getch();
      if (key == ERR) continue;
      if (key == 'q' || key == 'Q') break;
      if (key == KEY_UP && selected_ > 0) --selected_;
      if (key == KEY_DOWN && selected_ + 1 < static_cast<int>(nodes_.size())) ++selected_;
      if (key == 'w' || key == 'W') watch();
      if (key == 'e' || key == 'E') end();
      if (key == 's' || key == 'S') say(false);
      if (key == 'a' || key == 'A') say(true);
    }
    endwin();
    return 0;
  }

 private:
  void start() {
    initscr();
    cbreak();
    noecho();
    // Makes curses deliver an arrow key as one code such as KEY_UP instead of its escape sequence.
    keypad(stdscr, TRUE);
    curs_set(0);
    timeout(1000);
  }

  // An unreachable server does not end the view: the table is emptied, the reason takes the
  // summary's place on the top row, and the next round tries again.
  void refreshNodes() {
    try {
      const nlohmann::json answer = nlohmann::json::parse(
          AskControl(socket_, {board::ControlVerb::Nodes, 0, {}}), nullptr, false);
      if (answer.is_discarded()) throw Failure("the server's answer is not a node table");
      nodes_ = answer["nodes"];
      summary_ = "server " + answer.value("server", std::string()) + ": " +
                 std::to_string(answer.value("busy", 0)) + " busy, " +
                 std::to_string(answer.value("free", 0)) + " free";
    } catch (const CommandError& error) {
      nodes_ = nlohmann::json::array();
      summary_ = error.what();
    }
    // Keeps the selection on an existing row as calls end: with row 2 selected and one node left
    // it becomes 0. An empty list gives 0 too, which is why selectedNode tests for emptiness
    // itself.
    if (selected_ >= static_cast<int>(nodes_.size()))
      selected_ = std::max(0, static_cast<int>(nodes_.size()) - 1);
  }

  // Rows below the screen are skipped and text is cut at the screen's width, so draw can hand over
  // more than fits without lines wrapping into each other.
  void line(int row, const std::string& text, int attributes = 0) {
    if (row >= LINES) return;
    attron(attributes);
    mvaddnstr(row, 0, text.c_str(), COLS);
    attroff(attributes);
  }

  // Builds the whole screen anew from the current state; curses sends only the differences to the
  // terminal at refresh.
  void draw() {
    erase();
    line(0, "lightbar wfc  " + Clock() + "  " + summary_, A_BOLD);
    char header[160];
    std::snprintf(header, sizeof header, "%-4s %-16s %-21s %-6s %-8s %-7s %-18s %6s %9s %9s",
                  "node", "user", "address", "via", "encoding", "window", "where", "idle", "in",
                  "out");
    line(2, header, A_UNDERLINE);
    int row = 3;
    for (size_t i = 0; i < nodes_.size(); ++i, ++row) {
      const nlohmann::json& node = nodes_[i];
      const std::string user = node.value("user", std::string());
      const std::string window =
          std::to_string(node.value("cols", 0)) + "x" + std::to_string(node.value("rows", 0));
      char text[240];
      std::snprintf(text, sizeof text,
                    "%-4d %-16.16s %-21.21s %-6.6s %-8.8s %-7.7s %-18.18s %6lld %9llu %9llu",
                    node.value("node", 0), user.empty() ? "login" : user.c_str(),
                    node.value("peer", std::string()).c_str(),
                    node.value("transport", std::string()).c_str(),
                    node.value("encoding", std::string()).c_str(), window.c_str(),
                    node.value("where", std::string()).c_str(),
                    static_cast<long long>(node.value("idle", int64_t{0})),
                    static_cast<unsigned long long>(node.value("bytes_in", uint64_t{0})),
                    static_cast<unsigned long long>(node.value("bytes_out", uint64_t{0})));
      line(row, text, static_cast<int>(i) == selected_ ? A_REVERSE : 0);
    }
    if (nodes_.empty()) line(row++, "(no callers)");
    ++row;
    if (log_.following()) {
      const board::DayFigures today = log_.today();
      line(row++,
           "today: " + std::to_string(today.calls) + " calls, " +
               std::to_string(today.users.size()) + " users, " +
               std::to_string(today.failedLogins) + " failed logins, " +
               std::to_string(today.refused()) + " refused",
           A_BOLD);
      ++row;
      line(row++, "last events:", A_UNDERLINE);
      // The rows left above the bottom line. On 24 rows with no callers the events begin at row 8,
      // which leaves 15, rows 8 to 22. On a very small screen this turns negative, and the loop
      // below then starts past the last event and draws none.
      const int room = LINES - 1 - row;
      const auto& events = log_.events();
      const int shown = std::min<int>(room, static_cast<int>(events.size()));
      for (int i = static_cast<int>(events.size()) - shown; i < static_cast<int>(events.size());
           ++i)
        line(row++, events[i]);
    } else {
      line(row++, "(today's figures and the last events: wfc --log FILE, the log of serve)");
    }
    // A message takes the place of the key help and stays until another action replaces or clears
    // it.
    line(LINES - 1,
         message_.empty() ? "Up/Down a node   w watch   e end   s say   a say to all   q quit"
                          : message_,
         A_REVERSE);
    refresh();
  }

  // Turns the selected row into the server's node number; the two differ as soon as a lower node
  // is free.
  std::optional<int> selectedNode() const {
    if (nodes_.empty()) return std::nullopt;
    return nodes_[selected_].value("node", 0);
  }

  // Asks on the bottom row; nullopt when the sysop gave nothing.
  std::optional<std::string> ask(const std::string& question) {
    move(LINES - 1, 0);
    clrtoeol();
    attron(A_REVERSE);
    addnstr(question.c_str(), COLS);
    attroff(A_REVERSE);
    addch(' ');
    echo();
    curs_set(1);
    // Waits without limit while the sysop types; with the one-second timeout still set, the input
    // would be cut short. The echo, the cursor and the timeout are all set back afterwards for the
    // main loop.
    timeout(-1);
    // One byte more than getnstr may store, for the terminating zero.
    char text[board::kMaxSayText + 1] = {};
    getnstr(text, static_cast<int>(board::kMaxSayText));
    noecho();
    curs_set(0);
    timeout(1000);
    if (!text[0]) return std::nullopt;
    return std::string(text);
  }

  // Runs a request and leaves its outcome on the bottom row: the given text on success, the
  // error's own words otherwise. A refused request therefore does not end the view.
  void tell(const std::function<void()>& action, const std::string& done) {
    try {
      action();
      message_ = done;
    } catch (const CommandError& error) {
      message_ = error.what();
    }
  }

  void watch() {
    const auto node = selectedNode();
    if (!node) return;
    // Saves the terminal modes curses uses before endwin gives the terminal back. WatchNode sets
    // its own raw mode, so it has to run between endwin and reset_prog_mode.
    def_prog_mode();
    endwin();
    WatchNode(socket_, *node);
    reset_prog_mode();
    refresh();
    message_.clear();
  }

  // Anything but y or Y, an empty answer included, leaves the call alone. The node number is
  // fetched before the question, so the call named in it is the one that is ended.
  void end() {
    const auto node = selectedNode();
    if (!node) return;
    const auto sure = ask("end the call on node " + std::to_string(*node) + "? (y/n)");
    if (!sure || (*sure != "y" && *sure != "Y")) {
      message_.clear();
      return;
    }
    tell(
        [&] {
          AskControl(socket_, {board::ControlVerb::End, *node, {}});
        },
        "node " + std::to_string(*node) + ": the call is ended");
  }

  // To all, node 0 is sent and no selection is needed; to one, nothing happens when the list is
  // empty. The text is checked here first, so a bad line is explained without asking the server.
  void say(bool all) {
    const auto node = all ? std::optional<int>(0) : selectedNode();
    if (!node) return;
    const auto text =
        ask(all ? "say to every caller:" : "say to node " + std::to_string(*node) + ":");
    if (!text) {
      message_.clear();
      return;
    }
    if (const auto why = board::CheckSayText(*text)) {
      message_ = *why;
      return;
    }
    tell([&] { AskControl(socket_, {board::ControlVerb::Say, *node, *text}); }, "said");
  }

  std::string socket_;
  LogFollower log_;
  nlohmann::json nodes_ = nlohmann::json::array();
  std::string summary_;
  std::string message_;
  // An index into nodes_, not a node number.
  int selected_ = 0;
};

}  // namespace

CommandRunner AddWfcCommand(CLI::App& program) {
  auto options = std::make_shared<WfcOptions>();
  CLI::App* command = program.add_subcommand(
      "wfc", "the board at a glance, full screen: the nodes, today's figures, the last events");
  command->add_option("--state", options->state,
                      "the server's state directory, where its control socket is");
  command->add_option("--log", options->log, "the log of serve (--log FILE) to follow");
  command->footer(
      "Keys: Up/Down choose a node; w watches it (any key back), e ends its call, s says a line "
      "to it, a to every caller; q quits.");
  // The view is built only when the command is run, so registering it touches neither the terminal
  // nor the log.
  return [options] { return Wfc(*options).run(); };
}

}  // namespace app
