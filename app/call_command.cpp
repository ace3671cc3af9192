// `lightbar call`: one call of the module with a scripted caller, reported as JSON.
#include <iostream>
#include <memory>

#include "app/caller_options.h"
#include "app/commands.h"
#include "app/report.h"
#include "board/host/module_loader.h"
#include "board/menu_files/menu_screen.h"
#include "board/scripted/scripted_caller.h"

namespace app {

namespace {

struct CallCommand {
  CallerOptions caller;
  std::string keys;
  std::string now;
  bool logCalls = false;
  bool pretty = false;
};

// The caller's line: kept, so that the report can show what the call sent.
class RecordingLine : public board::LineSink {
 public:
  // Appends, so output sent in several pieces comes out as one run of bytes in the order it was
  // sent.
  void send(std::span<const uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  std::vector<uint8_t> bytes_;
};

// The caller's keys; a bad token is a usage error naming --keys.
std::vector<board::KeyToken> KeyTokens(const std::string& keys) {
  try {
    return board::ParseKeyTokens(keys);
  } catch (const std::invalid_argument& error) {
    throw UsageError(std::string("--keys: ") + error.what());
  }
}

// Settings, keys, start time and module are all settled before the board exists, so a bad option
// or module throws with nothing printed on standard output.
int RunCall(const CallCommand& options) {
  const board::BoardSettings settings = options.caller.boardSettings();
  std::vector<board::KeyToken> tokens = KeyTokens(options.keys);
  // The real clock is read once at most, for the start; from then on the board runs on the virtual
  // clock.
  const int64_t startMs =
      options.now.empty() ? board::RealClock().nowMs() : ParseLocalTime(options.now);
  const std::unique_ptr<board::LoadedModule> module = options.caller.openModule();

  board::VirtualClock clock(startMs);
  // The flag is false for speed 0, the caller at the local console, and true for any other speed.
  board::ScriptedCaller caller(std::move(tokens), settings.caller.speed != 0, clock);
  RecordingLine line;
  board::Board board(settings, clock, line, caller);
  board::ShowMenuScreen(board);
  // Drops what drawing the menu sent, so that the report's bytes are those of the call alone. The
  // log is switched on only after the drawing for the same reason.
  line.bytes_.clear();
  board.log().enable(options.logCalls);
  const board::CallOutcome outcome = board::CallModule(board, *module, options.caller.args);
  // An indent of -1 makes dump() print the whole report on one line.
  std::cout
      << CallReport(board, outcome, line.bytes_, options.logCalls).dump(options.pretty ? 2 : -1)
      << "\n";
  // The status is 0 whatever the outcome was; the outcome goes into the report.
  return 0;
}

}  // namespace

CommandRunner AddCallCommand(CLI::App& app) {
  // Shared because the parser writes into these fields after this function has returned; the
  // runner's copy of the pointer keeps them alive until then.
  auto options = std::make_shared<CallCommand>();
  CLI::App* command =
      app.add_subcommand("call", "run one call of the module with a scripted caller");
  options->caller.addTo(*command);
  command->add_option("--keys", options->keys, "the caller's keys, separated by spaces");
  command->add_option("--now", options->now,
                      "the host's date and the clock's start, YYYY-MM-DD HH:MM");
  command->add_flag("--log-calls", options->logCalls, "add the list of host calls to the report");
  command->add_flag("--pretty", options->pretty, "print the report indented, one field a line");
  return [options] { return RunCall(*options); };
}

}  // namespace app
