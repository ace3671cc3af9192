#include "board/doors/door_session.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "board/board.h"
#include "board/clock.h"
#include "board/doors/door_process.h"
#include "board/doors/door_pump.h"
#include "board/doors/door_slots.h"
#include "board/dropfile/drop_file.h"
#include "board/log/event_log.h"

namespace board {

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kUnlimitedMinutes = 1440;  // what the drop file says of a door without a limit

// A sequence longer than this is no terminal's: it goes on as it is.
constexpr size_t kMaxHeldSequence = 64;

// How many bytes of `bytes` end outside an escape sequence: all of them, or those before an
// ESC whose sequence has not ended yet (CSI: ESC [, parameters, then a final byte).
size_t WholeSequences(const std::vector<uint8_t>& bytes) {
  const auto esc = std::find(bytes.rbegin(), bytes.rend(), uint8_t{0x1B});
  if (esc == bytes.rend()) return bytes.size();
  const size_t at = static_cast<size_t>(bytes.rend() - esc) - 1;
  if (bytes.size() - at > kMaxHeldSequence) return bytes.size();
  if (at + 1 == bytes.size()) return at;          // ESC alone, so far
  if (bytes[at + 1] != '[') return bytes.size();  // ESC and one byte
  for (size_t i = at + 2; i < bytes.size(); ++i)
    if (bytes[i] < 0x20 || bytes[i] > 0x3F) return bytes.size();  // a final byte (or none)
  return at;
}

// The node's line as a door's caller: the door's bytes go through the console, so that the
// local screen shows what the caller's does and a line that falls behind catches up from it;
// the caller's whole keys (Enter forms folded, UTF-8 already CP437) go to the door.
class LineDoorCaller : public board::DoorCaller {
 public:
  LineDoorCaller(board::Board& board, board::LineStream& line)
      : board_(board), line_(line), windowReports_(line.transport().windowReports()) {}

  // The door's bytes go to the console in whole escape sequences: one cut between two of the
  // door's writes waits for its rest, so that neither a step's end nor a catch-up (nor the
  // console's own moves) falls inside it.
  bool send(std::span<const uint8_t> bytes) override {
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    const size_t whole = WholeSequences(held_);
    if (whole > 0) {
      board::Console& console = board_.console();
      console.sendRaw({held_.data(), whole});
      held_.erase(held_.begin(), held_.begin() + static_cast<ptrdiff_t>(whole));
      // What was sent is one step: a line behind leaves it out and catches up later.
      if (!console.interpreter().inSequence()) console.flush();
    }
    return line_.connected();
  }
  // The door has ended: what it left of a sequence goes as it is.
  void finish() {
    if (held_.empty()) return;
    board_.console().sendRaw(held_);
    held_.clear();
    board_.console().flush();
  }
  bool behind() override { return line_.behind(); }
  bool receive(std::vector<uint8_t>& bytes, int64_t timeoutMs) override {
    if (!line_.wait(board_, timeoutMs)) return false;
    const std::vector<uint8_t> keys = board_.takeLineInput();
    bytes.insert(bytes.end(), keys.begin(), keys.end());
    return line_.connected();
  }
  bool windowChanged(int& cols, int& rows) override {
    const uint64_t reports = line_.transport().windowReports();
    if (reports == windowReports_) return false;
    windowReports_ = reports;
    const auto window = line_.transport().window();
    if (!window || window->cols <= 0 || window->rows <= 0) return false;
    // The door draws within the node's screen, which the local screen and a catch-up follow.
    cols = std::min(window->cols, board_.settings().cols);
    rows = std::min(window->rows, board_.settings().rows);
    return true;
  }
  bool wakeOn(int fd) override { return line_.transport().wakeOn(fd); }
  int64_t nowMs() override { return board::SteadyMs(); }

 private:
  board::Board& board_;
  board::LineStream& line_;
  uint64_t windowReports_;
  std::vector<uint8_t> held_;  // the start of a sequence whose rest has not come yet
};

std::string TwoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value % 100);
  return text;
}

// What the drop file says of this call: the logged-in user, the node, the line the door gets.
board::DropInfo CallInfo(const board::Board& board, const board::DoorConfig& door,
                         const NodeDoorSettings& settings, const fs::path& dir) {
  const board::CallerProfile& caller = board.records().caller();
  board::DropInfo info;
  info.commType =
      door.io == board::DoorIo::Socket ? board::CommType::Telnet : board::CommType::Local;
  info.handle = door.io == board::DoorIo::Socket ? board::kDoorSocketHandle : 0;
  info.baud = caller.speed;
  info.boardName = settings.boardName;
  info.sysopName = settings.sysopName;
  // A game door keys its players by the record number: one number a caller, never all the same.
  info.userRecord = settings.userRecord != 0 ? settings.userRecord
                    : caller.userRecord != 0 ? caller.userRecord
                                             : caller.node;
  // The real name where the user has one, else the login name; the alias is the login name.
  info.realName = caller.realName.empty() ? caller.name : caller.realName;
  info.alias = caller.name;
  info.level = caller.level;
  info.minutesLeft =
      door.limitMs > 0 ? static_cast<uint32_t>((door.limitMs + 59999) / 60000) : kUnlimitedMinutes;
  info.emulation = board::Emulation::Ansi;
  info.node = caller.node;
  info.screenRows = static_cast<uint32_t>(board.settings().rows);
  info.birthDate = TwoDigits(caller.birth.month) + "/" + TwoDigits(caller.birth.day) + "/" +
                   TwoDigits(caller.birth.year);
  const std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  info.callDate =
      TwoDigits(local.tm_mon + 1) + "/" + TwoDigits(local.tm_mday) + "/" + TwoDigits(local.tm_year);
  info.callTime = TwoDigits(local.tm_hour) + ":" + TwoDigits(local.tm_min);
  info.directory = dir.string();
  return info;
}

// The node's drop directory holds this door's files alone: what an earlier caller's door left
// (another kind of drop file, a door's own files) goes before, and all goes after.
void EmptyDropDirectory(const fs::path& dir) {
  std::error_code error;
  if (fs::is_symlink(dir, error) || !fs::is_directory(dir, error)) return;
  for (const auto& entry : fs::directory_iterator(dir, error)) fs::remove_all(entry.path(), error);
}

const char* EndName(board::DoorEnd end) {
  switch (end) {
    case board::DoorEnd::Exited:
      return "exited";
    case board::DoorEnd::CallerGone:
      return "hangup";
    case board::DoorEnd::TimeUp:
      return "time-limit";
  }
  return "";
}

void LogRefusal(int node, const std::string& door, const char* reason, const std::string& why) {
  board::LogLine line("door-refused");
  line.add("node", node).add("door", door).add("reason", reason);
  if (!why.empty()) line.add("error", why);
  board::EventLog::Write(line);
}

}  // namespace

std::string NodeDoors::runDoor(board::Board& board, const std::string& name) {
  const int node = board.records().caller().node;
  const board::DoorConfig* door = settings_.doors ? settings_.doors->find(name) : nullptr;
  if (!door) {
    LogRefusal(node, name, "missing", "");
    return "That option leads nowhere: there is no door " + name + ".";
  }
  const std::string cannot = "The door " + name + " cannot start now.";
  const fs::path state = settings_.stateDirectory;
  const fs::path dir = state / "nodes" / std::to_string(node);
  std::optional<board::DoorSlot> slot;
  std::unique_ptr<board::DoorProcess> process;
  try {
    slot = board::DoorSlot::Take(state, name, door->nodes);
    if (slot) EmptyDropDirectory(dir);
    if (!slot) {
      LogRefusal(node, name, "busy", "");
      return name + " is busy: " + std::to_string(door->nodes) +
             (door->nodes == 1 ? " node runs it" : " nodes run it") + " now. Try again later.";
    }
    const fs::path dropFile =
        board::WriteDropFile(dir, door->dropKind, CallInfo(board, *door, settings_, dir));
    board::DoorRun run;
    run.dropFile = dropFile.string();
    run.dir = dir.string();
    run.node = static_cast<uint32_t>(node);
    run.handle = door->io == board::DoorIo::Socket ? board::kDoorSocketHandle : 0;
    run.user = board.records().caller().name;
    board::DoorStart start;
    start.arguments = board::DoorArguments(*door, run);
    start.environment = board::DoorEnvironment(dir);
    start.workingDir = dir;
    start.io = door->io;
    start.tty = door->tty;
    start.cgroup = settings_.cgroups;
    start.cols = board.settings().cols;
    start.rows = board.settings().rows;
    if (const auto window = line_.transport().window(); window && window->cols > 0) {
      start.cols = std::min(window->cols, start.cols);
      start.rows = std::min(window->rows, start.rows);
    }
    // The door starts on a clear screen whose state the console knows.
    board::Console& console = board.console();
    console.setColor(0x07);
    console.clearScreen();
    console.flush();
    board::DoorProcess::AdoptOrphans();
    process = board::DoorProcess::Start(start);
  } catch (const std::exception& error) {
    LogRefusal(node, name, "error", error.what());
    return cannot;
  }
  const int64_t startMs = board::SteadyMs();
  LineDoorCaller caller(board, line_);
  const board::DoorTimeLimit limit(startMs, door->limitMs, -1);
  const board::DoorOutcome outcome = board::PumpDoor(*process, caller, limit);
  process.reset();
  EmptyDropDirectory(dir);
  if (outcome.end != board::DoorEnd::CallerGone) caller.finish();
  board::EventLog::Write(
      board::LogLine("door")
          .add("node", node)
          .add("door", name)
          .add("status", outcome.status)
          .addSeconds("seconds", static_cast<double>(board::SteadyMs() - startMs) / 1000.0)
          .add("end", EndName(outcome.end)));
  if (outcome.end == board::DoorEnd::CallerGone) throw board::HangUp{"hangup"};
  if (outcome.end == board::DoorEnd::TimeUp) return "Time is up for " + name + ".";
  return "";
}

}  // namespace board
