// `lightbar door`: the lightbar as a door of a board the sysop already runs. The board starts it
// with a drop file and the caller's line (an inherited telnet socket, or stdio); the caller
// chooses on the sysop's menus, and the board learns the choice from the exit status (the
// hotkey's byte) and the result file.
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

#include "app/caller_line.h"
#include "app/caller_options.h"
#include "app/commands.h"
#include "app/door/door_choice.h"
#include "app/door/door_line.h"
#include "app/door/door_menus.h"
#include "board/caller_input/mouse_report.h"
#include "board/caller_line/line_watch.h"
#include "board/caller_line/time_limit.h"
#include "board/clock.h"
#include "board/door_line/stdio_transport.h"
#include "board/doors/door_session.h"
#include "board/doors/doors_file.h"
#include "board/dropfile/drop_file.h"
#include "board/state/state_check.h"
#include "board/state/state_directory.h"
#include "board/users/user_base.h"

namespace app {

namespace {

constexpr uint32_t kSpeedOfStdio = 38400;  // a caller on stdio whose board names no speed
constexpr int64_t kMsPerMinute = 60000;
constexpr int64_t kFlushMs = 1000;  // the last bytes' wait for the caller to take them
constexpr char kCannotStartText[] =
    "\r\nThese menus cannot start now; the sysop has been told why.\r\n";
constexpr char kNoAnsiText[] =
    "These menus need an ANSI terminal; set your terminal to ANSI and call again.\r\n";

volatile std::sig_atomic_t stopDoor = 0;

void OnStop(int) {
  stopDoor = 1;
}

struct DoorCommand {
  std::string dropFile;
  std::string menus;
  std::string menu;
  std::string result;
  std::string encoding = "auto";
  std::optional<int> cols;
  std::optional<int> rows;
  std::string module;
  std::string doors;
  std::string state;
  std::string io;
  std::string connect;
  bool noDoorCgroups = false;
  bool noFirstHighlight = false;
};

// SIGTERM from the board, and SIGHUP when the caller's terminal goes, end the line as a
// hang-up; a write to a pipe whose reader is gone fails instead of killing the door.
void HandleDoorSignals() {
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnStop;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  action.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &action, nullptr);
}

// The caller of the drop file, on the menus of the command line.
CallerOptions CallerOf(const DoorCommand& options, const board::DropInfo& info) {
  CallerOptions caller;
  caller.menus = options.menus;
  caller.menu = options.menu;
  caller.module = options.module;
  caller.name = !info.alias.empty() ? info.alias : info.realName;
  if (caller.name.empty()) caller.name = "Caller";
  // The board's real name for the caller goes on to the doors this door starts.
  if (info.realName != caller.name) caller.realName = info.realName;
  caller.level = static_cast<uint16_t>(info.level);
  caller.node = static_cast<uint16_t>(std::max<uint32_t>(1, info.node));
  caller.speed = info.baud != 0 ? info.baud : kSpeedOfStdio;
  if (options.cols) caller.cols = *options.cols;
  if (options.rows) caller.rows = *options.rows;
  return caller;
}

// The result file's directory must be there before the caller is served: a choice that cannot
// be written is found out at the start, not after the call.
void CheckResultPlace(const std::string& result) {
  if (result.empty()) return;
  const std::filesystem::path path = std::filesystem::absolute(result);
  std::error_code error;
  if (!std::filesystem::is_directory(path.parent_path(), error))
    throw Failure("--result: " + path.parent_path().string() + " is not a directory");
  if (std::filesystem::is_directory(path, error))
    throw Failure("--result: " + result + " is a directory");
}

int RunDoorOrFail(const DoorCommand& options);

// Every error of a door is exit status 1, whatever part of it found the fault: a board tells
// a choice (a hotkey's byte, never below 0x20) from an error by that alone.
int RunDoor(const DoorCommand& options) {
  try {
    return RunDoorOrFail(options);
  } catch (const UsageError& error) {
    throw Failure(error.what());
  }
}

int RunDoorOrFail(const DoorCommand& options) {
  board::DropFile drop;
  try {
    drop = board::ReadDropFile(options.dropFile);
  } catch (const board::DropFileError& error) {
    throw Failure(error.what());
  }
  const CallerOptions caller = CallerOf(options, drop.info);
  CallerLineSettings settings;
  settings.board = caller.boardSettings();
  settings.encoding = options.encoding == "utf8"    ? board::EncodingChoice::Utf8
                      : options.encoding == "cp437" ? board::EncodingChoice::Cp437
                                                    : board::EncodingChoice::Auto;
  if (options.cols || options.rows) {
    settings.window = board::WindowSize{settings.board.cols, settings.board.rows};
  }
  HandleDoorSignals();
  const std::unique_ptr<board::Transport> opened = OpenDoorLine(drop, options.io, options.connect);
  // A board gives its door's pty a size of its own: the caller's answer to the question wins.
  settings.lineWindowIsGuess =
      dynamic_cast<board::StdioTransport*>(opened.get()) != nullptr && isatty(0) == 1;
  // From here the caller's line is usable: a fault is told there too, in one line, as well as
  // on standard error (the board's log), before exit status 1.
  std::optional<board::DoorsFile> doors;
  std::string stateDirectory;
  std::unique_ptr<board::LoadedModule> module;
  try {
    CheckResultPlace(options.result);
    // With a doors file, a door action inside the door runs its program as serve's nodes do.
    if (!options.doors.empty()) {
      try {
        doors = board::LoadDoorsFile(options.doors);
      } catch (const board::DoorsFileError& error) {
        throw Failure(std::string("--doors: ") + error.what());
      }
    }
    stateDirectory = std::filesystem::absolute(board::StateDirectory(options.state)).string();
    if (doors)
      if (const auto fault = board::StateDirectoryFault(stateDirectory))
        throw Failure("the state directory: " + *fault);
    module = caller.openModule();
  } catch (const std::exception&) {
    board::WriteText(*opened, kCannotStartText);
    opened->flush(kFlushMs);
    throw;
  }

  DoorChoice choice;
  choice.menu = options.menu;
  const auto finish = [&] {
    if (!options.result.empty()) {
      try {
        WriteChoiceFile(options.result, choice);
      } catch (const std::exception& error) {
        throw Failure(error.what());
      }
    }
    return choice.exitStatus();
  };
  if (drop.info.emulation == board::Emulation::Ascii) {
    board::WriteText(*opened, kNoAnsiText);
    opened->flush(kFlushMs);
    return finish();
  }
  // The caller's time left bounds the call; the board's own watch goes on after the door.
  const int64_t deadline =
      board::SteadyMs() + static_cast<int64_t>(drop.info.minutesLeft) * kMsPerMinute;
  board::TimeLimitedTransport timed(*opened, deadline, board::SteadyMs);
  board::WatchedTransport line(timed, board::LineTimeouts{}, board::SteadyMs, &stopDoor);
  CallerLineHooks hooks;
  hooks.session = [&](board::Board& board, board::LineStream& stream, board::LineSession& session) {
    std::optional<board::NodeDoors> nodeDoors;
    if (doors)
      nodeDoors.emplace(
          board::NodeDoorSettings{&*doors, stateDirectory, !options.noDoorCgroups,
                                  drop.info.boardName.empty() ? "lightbar" : drop.info.boardName,
                                  drop.info.sysopName.empty() ? "Sysop" : drop.info.sysopName,
                                  std::max<uint32_t>(1, drop.info.userRecord)},
          stream);
    choice = RunDoorMenus(board, *module, session, !options.noFirstHighlight,
                          nodeDoors ? &*nodeDoors : nullptr);
    stream.finish(board);
  };
  if (line.connected()) RunCallerLine(line, opened->alwaysUtf8(), settings, hooks);
  line.flush(kFlushMs);
  // The time limit ended the call in the middle of a menu, past the line that would have told
  // the terminal to stop its mouse reports: the board's caller still has the terminal.
  if (timed.timeUp() && opened->connected()) {
    board::WriteText(*opened, board::kMouseReportsOff);
    opened->flush(kFlushMs);
  }
  return finish();
}

}  // namespace

CommandRunner AddDoorCommand(CLI::App& program) {
  auto options = std::make_shared<DoorCommand>();
  CLI::App* command = program.add_subcommand(
      "door", "run the menus as a door of another board: the exit status is the chosen hotkey");
  command
      ->add_option("--dropfile", options->dropFile,
                   "the board's drop file: DOOR32.SYS, DOOR.SYS or DORINFO1.DEF, told apart by "
                   "their content")
      ->required();
  command->add_option("--menus", options->menus, "the menu directory")->required();
  command->add_option("--menu", options->menu, "the first menu's name")->required();
  command->add_option("--result", options->result,
                      "write the choice here as JSON (whole: a new file, then a rename)");
  command
      ->add_option("--encoding", options->encoding,
                   "the caller's encoding; auto asks the terminal (CP437 when it does not say)")
      ->check(CLI::IsMember({"auto", "cp437", "utf8"}))
      ->capture_default_str();
  command->add_option("--cols", options->cols,
                      "screen columns, 40 to 132 (default: the caller's window)");
  command->add_option("--rows", options->rows,
                      "screen rows, 25 to 60 (default: the caller's window)");
  command->add_flag(
      "--no-first-highlight", options->noFirstHighlight,
      "show a menu without a highlight until a key (by default the first option has it)");
  command->add_option("--module", options->module,
                      "the module file (default: lightbar.pex beside the program)");
  command
      ->add_option("--doors", options->doors,
                   "the doors file (JSON): a door action inside the door runs its program, and "
                   "the menu comes back (without it, the choice is the board's to run)")
      ->option_text("FILE");
  command
      ->add_option("--io", options->io,
                   "the caller's line, whatever the drop file says: stdio, or socket (the "
                   "DOOR32.SYS handle, a telnet socket)")
      ->check(CLI::IsMember({"stdio", "socket"}));
  command
      ->add_option("--connect", options->connect,
                   "connect to the board's port and take it as the caller's line, plain bytes "
                   "(no telnet): a board that relays its caller to a local port")
      ->option_text("HOST:PORT");
  command->add_flag("--no-door-cgroups", options->noDoorCgroups,
                    "with --doors: end what a door started by the sweep alone, without a cgroup");
  command->add_option("--state", options->state,
                      "the state directory with the doors' drop files (nodes/N/) and slots "
                      "(doors/) (default: $XDG_STATE_HOME/lightbar, else ~/.local/state/lightbar)");
  return [options] { return RunDoor(*options); };
}

}  // namespace app
