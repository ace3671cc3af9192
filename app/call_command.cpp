

#include <iostream>
#include <memory>

#include "app/caller_options.h"
#include "app/command_registry.h"
#include "app/report.h"
#include "board/menu_screen.h"
#include "board/module_loader.h"
#include "board/scripted_caller.h"

namespace app {

namespace {

struct CallCommand {
  CallerOptions caller;
  std::string keys;
  std::string now;
  bool logCalls = false;
};

// The caller's line: kept, so that the report can show what the call sent.
class RecordingLine : public board::LineSink {
 public:
  void send(std::span<const uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  std::vector<uint8_t> bytes_;
};

int RunCall(const CallCommand& options) {
  board::BoardSettings settings;
  std::vector<board::KeyToken> tokens;
  int64_t startMs = 0;
  try {
    settings = options.caller.boardSettings();
    tokens = board::ParseKeyTokens(options.keys);
    startMs = options.now.empty() ? board::RealClock().nowMs() : ParseLocalTime(options.now);
  } catch (const UsageError& error) {
    std::cerr << "lightbar call: " << error.what() << "\n";
    return 2;
  } catch (const std::invalid_argument& error) {
    std::cerr << "lightbar call: --keys: " << error.what() << "\n";
    return 2;
  }

  std::unique_ptr<board::LoadedModule> module;
  try {
    module = board::LoadedModule::Open(options.caller.modulePath());
  } catch (const board::LoadError& error) {
    std::cerr << "lightbar call: " << error.what() << "\n";
    return 1;
  }

  board::VirtualClock clock(startMs);
  board::ScriptedCaller caller(std::move(tokens), settings.caller.speed != 0, clock);
  RecordingLine line;
  board::Board board(settings, clock, line, caller);
  board::ShowMenuScreen(board);
  line.bytes_.clear();
  board.log().enable(options.logCalls);
  const board::CallOutcome outcome = board::CallModule(board, *module, options.caller.args);
  std::cout << CallReport(board, outcome, line.bytes_, options.logCalls).dump() << "\n";
  return 0;
}

}  // namespace

namespace {
std::function<int()> AddCallCommand(CLI::App& app) {
  auto options = std::make_shared<CallCommand>();
  CLI::App* command = app.add_subcommand("call", "run one call of the module with a scripted caller");
  options->caller.addTo(*command);
  command->add_option("--keys", options->keys, "the caller's keys, separated by spaces");
  command->add_option("--now", options->now, "the host's date and the clock's start, YYYY-MM-DD HH:MM");
  command->add_flag("--log-calls", options->logCalls, "add the list of host calls to the report");
  return [options] { return RunCall(*options); };
}

const CommandRegistration registration(10, AddCallCommand);
}  // namespace

}  // namespace app
