/*
 * Runs the board's menu session on scripted keys, with a plain function as the module's entry.
 * That entry records its call and puts the key it read back into the keyboard buffer, where the
 * session looks for the selection. Each run builds a new clock, caller and board, while the
 * recorded calls and the line's text carry over between runs until a test clears them.
 */
#include "menu_loop/session_fixture.h"

#include "board/board.h"
#include "board/scripted/scripted_caller.h"
#include "module/host/host.h"
#include "module/host/host_data.h"

namespace test {

namespace {

// Skips argv[0], so argc must be at least 1.
int16_t StandInEntry(int16_t argc, const char* const* argv) {
  SessionFixture::calls.push_back({lightbar::HostCurrentMenuName(), {argv + 1, argv + argc}});
  const uint8_t key = lightbar::HostWaitKey();
  if (key != 'N') lightbar::HostInterrupt(0x16, {0x0500, 0, key, 0});
  return 0;
}

// The board's own pause, counting the times the user was said to leave.
class LeavesCounted : public board::KeyWaitPause {
 public:
  void userLeaves() override { ++leaves; }
  int leaves = 0;
};

}  // namespace

// Static because the entry is a plain function with no fixture to reach; the constructor empties
// it for each test.
std::vector<SessionCall> SessionFixture::calls;

SessionFixture::SessionFixture() {
  calls.clear();
  header.entry = StandInEntry;
  module = board::LoadedModule::InProcess(header, "STANDIN.PEX");
}

std::optional<uint8_t> SessionFixture::run(const std::string& keys, board::SessionOptions options) {
  board::BoardSettings settings;
  settings.menuDirectory = menus.path() + "/";
  settings.menuName = "MAIN";
  board::VirtualClock clock(0);
  board::ScriptedCaller caller(board::ParseKeyTokens(keys), false, clock);
  board::Board board(settings, clock, line, caller);
  LeavesCounted pause;
  const auto selection = board::RunMenuSession(board, *module, options, pause);
  keysLeft = !caller.exhausted();
  leaves = pause.leaves;
  return selection;
}

std::vector<std::vector<std::string>> SessionFixture::callArgs() {
  std::vector<std::vector<std::string>> args;
  for (const SessionCall& call : calls) args.push_back(call.args);
  return args;
}

}  // namespace test
