// `lightbar serve`: the menus for telnet, SSH and web callers, one node process per caller.

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>

#include "app/caller_options.h"
#include "app/command_error.h"
#include "app/commands.h"
#include "app/serve/action_warnings.h"
#include "app/serve/front_options.h"
#include "app/serve/metrics_server.h"
#include "app/serve/node_login.h"
#include "app/serve/server.h"
#include "app/user/users_option.h"
#include "board/doors/doors_file.h"
#include "board/host/module_loader.h"
#include "board/log/event_log.h"
#include "board/ssh/host_key.h"
#include "board/state/state_check.h"
#include "board/state/state_directory.h"
#include "board/users/user_base.h"
#include "board/web/web_request.h"

namespace app {

namespace {

constexpr uint32_t kDefaultSpeed = 38400;

// The options as the command line gives them. The initial values here are the defaults that the
// help shows, and Settings turns the whole into what the server runs on.
struct ServeCommand {
  CallerOptions caller;
  // Loopback by default: callers from other machines need --listen.
  std::string listen = "127.0.0.1";
  // Optional, so that a port not given (no listener for that transport) differs from 0 (any free
  // port).
  std::optional<uint16_t> port;
  std::optional<uint16_t> sshPort;
  std::optional<uint16_t> webPort;
  std::vector<std::string> webOrigins;
  std::vector<std::string> webHosts;
  FrontOptions front;
  std::string dumpScreens;
  std::string doors;
  bool noDoorCgroups = false;
  std::string boardName;
  std::string sysop;
  bool open = false;
  std::string state;
  std::string users;
  std::string encoding = "auto";
  uint32_t paceBps = 0;
  int64_t lullMs = board::kDefaultLineLullMs;
  bool noFirstHighlight = false;
  bool noWatch = false;
  std::string metrics;
};

// Relative paths are resolved against the working directory at the time of the call, so the nodes
// and the log get a path that does not depend on it.
std::string AbsoluteStateDirectory(const ServeCommand& options) {
  return std::filesystem::absolute(board::StateDirectory(options.state)).string();
}

// One byte of the zeroed buffer is held back, because gethostname may leave a cut-off name without
// its terminator. A failure or an empty name gives "lightbar".
std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || !*name) return "lightbar";
  return name;
}

// The sysop the drop files name by default: the first user of the highest level.
std::string FirstSysop(const board::UserBaseLocation& users) {
  // A base that cannot be read ends at the same "Sysop" as a base without users: the name only
  // fills drop files and is no reason to stop the start.
  try {
    const auto base = board::OpenUserBase(users, board::UserBaseAccess::ReadOnly);
    std::optional<board::User> sysop;
    // Only a strictly higher level replaces the choice, so the first in list order wins a tie:
    // levels 50, 200, 200 pick the second user.
    for (const board::User& user : base->list())
      if (!sysop || user.level > sysop->level) sysop = user;
    if (sysop) return sysop->name;
  } catch (const board::UserBaseError&) {
  }
  return "Sysop";
}

// Checks and converts in one pass. A wrong option throws UsageError, trouble with the state
// directory, doors file or host key throws Failure. It also has effects of its own: doors warnings
// go to standard error, and the host key may be made here.
ServerSettings Settings(const ServeCommand& options) {
  ServerSettings settings;
  settings.node.board = options.caller.boardSettings();
  settings.node.args = options.caller.args;
  settings.node.firstHighlight = !options.noFirstHighlight;
  settings.watchAllowed = !options.noWatch;
  // metricsPort stays unset without the option, and RunServer starts the metrics server only when
  // it is set; port 0 counts as set.
  if (!options.metrics.empty()) {
    uint16_t port = 0;
    if (!ParseMetricsAddress(options.metrics, settings.metricsAddress, port))
      throw UsageError("--metrics: ADDR:PORT ([ADDR]:PORT for IPv6), not " + options.metrics);
    settings.metricsPort = port;
  }
  if (settings.node.board.caller.speed == 0)
    throw UsageError("--speed: 0 is the local console; a caller on the line has a speed");
  // The overload with an error code does not throw, so a path that is missing or cannot be
  // examined ends in the same usage error.
  std::error_code error;
  if (!options.dumpScreens.empty() && !std::filesystem::is_directory(options.dumpScreens, error))
    throw UsageError("--dump-screens: '" + options.dumpScreens + "' is not a directory");
  settings.node.dumpScreens = options.dumpScreens;
  settings.node.open = options.open;
  const std::string stateDirectory = AbsoluteStateDirectory(options);
  // Checked before the user base's location and the host key, which both build on this directory.
  if (const auto fault = board::StateDirectoryFault(stateDirectory))
    throw Failure("the state directory: " + *fault);
  settings.node.users = UsersLocation(options.users, stateDirectory);
  settings.node.stateDirectory = stateDirectory;
  // The log is not open yet, so events are collected here and RunServer writes them once it is.
  // With --open there is no login and no base to report.
  if (!settings.node.open)
    settings.startEvents.push_back(
        board::LogLine("user-base").add("at", settings.node.users.shown));
  // Any other word would count as auto, but the option's IsMember check has already refused it
  // while parsing.
  settings.node.encoding = options.encoding == "utf8"    ? board::EncodingChoice::Utf8
                           : options.encoding == "cp437" ? board::EncodingChoice::Cp437
                                                         : board::EncodingChoice::Auto;
  // Without --doors the pointer stays null, and ActionWarnings below is handed that null.
  if (!options.doors.empty()) {
    try {
      settings.node.doors =
          std::make_shared<const board::DoorsFile>(board::LoadDoorsFile(options.doors));
      // Warnings are printed and the start goes on; only a DoorsFileError stops it.
      for (const std::string& warning : board::DoorsFileWarnings(*settings.node.doors))
        std::cerr << "lightbar serve: warning: --doors " << options.doors << ": " << warning
                  << "\n";
    } catch (const board::DoorsFileError& doorsError) {
      throw Failure(std::string("--doors: ") + doorsError.what());
    }
  }
  settings.node.doorCgroups = !options.noDoorCgroups;
  settings.node.boardName = options.boardName.empty() ? HostName() : options.boardName;
  // Three cases: the name given, "Sysop" for an open board, or empty. Empty is a mark for
  // RunServe, which looks the name up in the user base after checking that base.
  settings.node.sysopName =
      !options.sysop.empty() ? options.sysop : (settings.node.open ? "Sysop" : "");
  // Needs the doors loaded above, since the warnings are worked out from the menus and the doors
  // together.
  for (board::LogLine& line :
       ActionWarnings(settings.node.board.menuDirectory, settings.node.doors.get()))
    settings.startEvents.push_back(std::move(line));
  settings.node.paceBps = options.paceBps;
  settings.node.lullMs = options.lullMs;
  settings.listen = options.listen;
  settings.port = options.port;
  settings.sshPort = options.sshPort;
  settings.webPort = options.webPort;
  // Tests whether a port was given, not its value, so --port 0 alone is enough.
  if (!settings.port && !settings.sshPort && !settings.webPort)
    throw UsageError("give at least one of --port, --ssh-port and --web-port");
  options.front.apply(settings);
  for (const std::string& origin : options.webOrigins) {
    // The normal form is what gets stored, and the host name added below is taken from it too, not
    // from the text as typed.
    const auto normal = board::NormalOrigin(origin);
    if (!normal)
      throw UsageError("--web-origin: '" + origin +
                       "' is not an origin like https://bbs.example.org");
    settings.node.line.web.allowedOrigins.push_back(*normal);
    // The host of an origin the sysop names is a name of the board's too.
    settings.node.line.web.hosts.push_back(board::OriginHostName(*normal));
  }
  for (const std::string& host : options.webHosts) {
    // The scheme is put in front because OriginHostName reads an origin, not a bare host. The text
    // as typed is then searched for colons and brackets, so "bbs.example.org:8080" and an IPv6
    // literal are refused rather than cut down to a name.
    const std::string name = board::OriginHostName("http://" + host);
    if (name.empty() || host.find_first_of(":[]") != std::string::npos)
      throw UsageError("--web-host: '" + host + "' is not a host name like bbs.example.org");
    settings.node.line.web.hosts.push_back(name);
  }
  // Has to follow both loops, as it takes the finished lists. The server judges web requests by
  // this pair before any node is started.
  settings.webAccess = {settings.node.line.web.hosts, settings.node.line.web.allowedOrigins};
  // The web page starts from the same screen size that --cols and --rows give the board.
  settings.node.line.web.page.cols = settings.node.board.cols;
  settings.node.line.web.page.rows = settings.node.board.rows;
  // Without an SSH port no key is loaded or made. The fingerprint goes to the log so that the
  // sysop can give it to callers to compare.
  if (settings.sshPort) {
    try {
      const board::HostKey key = board::LoadOrCreateHostKey(stateDirectory);
      settings.node.line.ssh.hostKey = key.privateKey;
      settings.startEvents.push_back(board::LogLine("host-key")
                                         .add("transport", "ssh")
                                         .add("file", stateDirectory + "/" + board::kHostKeyFile)
                                         .add("made", key.made ? "yes" : "no")
                                         .add("fingerprint", key.fingerprint));
    } catch (const board::HostKeyError& keyError) {
      throw Failure(keyError.what());
    }
    // With --open any name gets in without a password; otherwise the node checks each
    // password against the user base in the handshake.
    settings.node.line.ssh.open = settings.node.open;
  }
  return settings;
}

// The order matters: the settings first, so that wrong options end the start early, then the
// module, then the user base. FirstSysop hides a base's errors, so it comes after the check that
// reports them. RunServer returns only when the server has stopped.
int RunServe(const ServeCommand& options) {
  // The settings and the module must live until RunServer returns, because the server keeps
  // references to both.
  ServerSettings settings = Settings(options);
  const std::unique_ptr<board::LoadedModule> module = options.caller.openModule();
  if (!settings.node.open)
    CheckUserBaseForLogins(settings.node.users,
                           UsersOptionText(options.users, AbsoluteStateDirectory(options)));
  if (settings.node.sysopName.empty()) settings.node.sysopName = FirstSysop(settings.node.users);
  return RunServer(settings, *module);
}

}  // namespace

// Declares the options and returns the function that runs the command. The parser writes straight
// into the fields of the shared ServeCommand, which the returned function keeps alive, so the
// caller must hold that function until parsing is done.
CommandRunner AddServeCommand(CLI::App& app) {
  auto options = std::make_shared<ServeCommand>();
  // Set before the options are declared, since capture_default_str copies the value of that moment
  // into the help.
  options->caller.speed = kDefaultSpeed;
  options->caller.name = "Guest";
  // The caller of --open is nobody in particular: the least privilege.
  options->caller.level = 0;
  CLI::App* command = app.add_subcommand(
      "serve", "answer telnet callers with the menus, one node process per caller");
  // Adds the caller options that the lines below look up by name. get_option throws for an unknown
  // name, so renaming one of them there breaks the start here.
  options->caller.addTo(*command);
  // Each caller gets a node number of its own, and a line speed other than 0.
  command->remove_option(command->get_option("--node"));
  command->get_option("--speed")
      ->description("the callers' connection speed, above 0")
      ->capture_default_str();
  command->get_option("--cols")->description(
      "screen columns when the caller's terminal does not tell (40 to 132)");
  command->get_option("--rows")->description(
      "screen rows when the caller's terminal does not tell (25 to 60)");
  // The 16-bit type bounds the value: 70000 is refused while parsing.
  command->add_option("--port", options->port, "the TCP port for telnet callers; 0: any free port");
  command->add_option("--ssh-port", options->sshPort,
                      "the TCP port for SSH callers; 0: any free port");
  command->add_option("--web-port", options->webPort,
                      "the TCP port for the web page and its WebSocket; 0: any free port");
  command->add_option("--web-origin", options->webOrigins,
                      "a page origin besides the web port's own that may open the board, "
                      "e.g. https://bbs.example.org behind a proxy; repeat for more");
  command->add_option("--web-host", options->webHosts,
                      "a name of the board that web requests may give as their Host (besides IP "
                      "addresses, localhost and the hosts of --web-origin); repeat for more. Any "
                      "other name is refused, so that no other site's name can reach the board");
  command->add_option("--listen", options->listen, "the numeric address to listen on, IPv4 or IPv6")
      ->capture_default_str();
  CLI::Option* open = command->add_flag(
      "--open", options->open,
      "no login: every caller is the user that --name, --level and the like describe");
  // These describe the one user of an open board. Without --open the profile comes from the user
  // base, so giving one of them alone is a parse error rather than silently ignored.
  for (const char* user : {"--name", "--level", "--access-flags", "--sex", "--birth", "--settings",
                           "--value-a", "--value-b"})
    command->get_option(user)->needs(open);
  command->get_option("--level")->description("the --open caller's level")->capture_default_str();
  command->add_option(
      "--state", options->state,
      "the state directory with the SSH host key, the doors' drop files (nodes/N/) and slots "
      "(doors/) and, unless --users, the user base users.db (default: $XDG_STATE_HOME/lightbar, "
      "else ~/.local/state/lightbar)");
  command->add_option("--users", options->users, kUsersHelp)->option_text("URL");
  command
      ->add_option("--encoding", options->encoding,
                   "the callers' character set: auto asks each caller's terminal; cp437 sends the "
                   "PC's bytes as they are; utf8 sends each glyph as its Unicode character")
      ->check(CLI::IsMember({"auto", "cp437", "utf8"}))
      ->capture_default_str();
  // At 38400 a caller gets at most 3840 bytes a second, as a modem line spends ten bits on a byte
  // with its start and stop bits.
  command
      ->add_option("--pace", options->paceBps,
                   "send each caller at most BPS/10 bytes a second, as a modem line of that "
                   "speed; a caller who falls behind gets what changed, not every step "
                   "(0: as fast as the connection takes them)")
      ->option_text("BPS")
      ->check(CLI::Range(uint32_t{0}, uint32_t{1'000'000'000}))
      ->capture_default_str();
  // The range starts at 1, so the wait can be made short but not turned off.
  command
      ->add_option("--line-lull", options->lullMs,
                   "after a caller's last byte, wait up to MS milliseconds for more: an escape "
                   "sequence split over the network is still one key, and a lone Esc costs the "
                   "caller this long; raise it for callers on slow or distant links")
      ->option_text("MS")
      ->check(CLI::Range(int64_t{1}, int64_t{10000}))
      ->capture_default_str();
  options->front.addTo(*command);
  command
      ->add_option("--doors", options->doors,
                   "the doors file (JSON): the door programs that menu actions run, each with "
                   "its command, drop file, I/O (stdio or socket), node limit and time limit")
      ->option_text("FILE");
  command
      ->add_option("--board-name", options->boardName,
                   "the board's name in the doors' drop files (default: the host's name)")
      ->option_text("NAME");
  command
      ->add_option("--sysop", options->sysop,
                   "the sysop's name in the doors' drop files (default: the first user of the "
                   "highest level)")
      ->option_text("NAME");
  // The --no- flags are stored as given and turned round in Settings, so the plain false of
  // ServeCommand leaves the feature on.
  command->add_flag("--no-door-cgroups", options->noDoorCgroups,
                    "end what a door started by the node's own sweep alone, without a cgroup "
                    "per door (by default one where the node's cgroup lets it make one)");
  command->add_flag("--no-first-highlight", options->noFirstHighlight,
                    "show a menu without a highlight until a key (by default the first option "
                    "has it; --arg chooses another)");
  // Taken as plain text here; Settings splits it and reports a malformed address as a usage error.
  command
      ->add_option("--metrics", options->metrics,
                   "serve the board's figures as OpenMetrics text at http://ADDR:PORT/metrics, "
                   "for Prometheus (e.g. 127.0.0.1:9100; port 0: any free port)")
      ->option_text("ADDR:PORT");
  command->add_flag("--no-watch", options->noWatch,
                    "the sysop may not watch callers' screens (`lightbar nodes watch`)");
  command->add_option("--dump-screens", options->dumpScreens,
                      "when a caller hangs up, write the node's local screen to DIR/node-N.json");
  command->footer(
      "Callers reach the menus with a telnet or BBS terminal client, an SSH client or a web "
      "browser, and log in as users of the user base (--users; see `lightbar user`), which the "
      "nodes only read, unless --open. The "
      "server logs one logfmt line per event (event=listening ... port=P first, one for each "
      "port) and runs until SIGTERM or SIGINT (Ctrl-C); SIGHUP reopens the --log file.");
  // Nothing is checked against the disk or opened until this runs, after parsing.
  return [options] { return RunServe(*options); };
}

}  // namespace app
