// The door's line and the caller's, with a caller of the test's own on a clock the test drives:
// the door's bytes reach the caller and the caller's the door; a caller that falls behind holds
// the door back; a window change, a caller that goes and the time limit end as they should.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "board/doors/door_pump.h"
#include "doors/door_fixture.h"
#include "support/run_program.h"

namespace {

using board::DoorEnd;
using board::DoorIo;
using board::DoorProcess;

// A caller whose clock moves only by the waits the pump asks for. `react` sees everything sent
// so far and answers with what the caller types next (once per call), or ends the call.
class ScriptedCaller : public board::DoorCaller {
 public:
  struct Reply {
    std::string typed;
    bool gone = false;
  };
  std::function<Reply(const std::string& sent)> react = [](const std::string&) { return Reply{}; };
  std::function<bool()> isBehind = [] { return false; };
  int newCols = 0, newRows = 0;  // a window change to report once, when set
  std::string sent;
  int64_t clockMs = 0;
  int receives = 0;

  bool send(std::span<const uint8_t> bytes) override {
    sent.append(bytes.begin(), bytes.end());
    return true;
  }
  bool behind() override { return isBehind(); }
  bool receive(std::vector<uint8_t>& bytes, int64_t timeoutMs) override {
    ++receives;
    // The clock moves by the wait; the real time passes too, a little, so the door can work.
    clockMs += timeoutMs;
    if (timeoutMs > 0) usleep(1000);
    const Reply reply = react(sent);
    if (reply.gone) return false;
    bytes.insert(bytes.end(), reply.typed.begin(), reply.typed.end());
    return true;
  }
  bool windowChanged(int& cols, int& rows) override {
    if (newCols == 0 || sent.find("size 80x25") == std::string::npos) return false;
    cols = std::exchange(newCols, 0);
    rows = newRows;
    return true;
  }
  int64_t nowMs() override { return clockMs; }
};

std::unique_ptr<DoorProcess> StartDoor(const test::TempDir& temp, DoorIo io,
                                       std::vector<std::string> args) {
  return DoorProcess::Start(test::TestDoorStart(temp, io, args));
}

const board::DoorTimeLimit kNoLimit(0, 0, -1);

TEST(DoorPump, TheDoorsBytesAndTheCallersBothWaysInEachIoMode) {
  for (const DoorIo io : {DoorIo::Stdio, DoorIo::Socket}) {
    const char* name = test::IoName(io);
    test::TempDir temp;
    const auto drop = test::Door32For(temp, io, "Ada");
    auto door = StartDoor(temp, io, {"greet", drop.string()});
    ScriptedCaller caller;
    bool typed = false;
    caller.react = [&](const std::string& sent) {
      if (typed || sent.find("Type a line: ") == std::string::npos) return ScriptedCaller::Reply{};
      typed = true;
      return ScriptedCaller::Reply{"hello\r"};
    };
    const board::DoorOutcome outcome = board::PumpDoor(*door, caller, kNoLimit);
    EXPECT_EQ(outcome.end, DoorEnd::Exited) << "case " << name;
    EXPECT_EQ(outcome.status, 0) << "case " << name;
    // The last line comes after the door has exited: the pump takes it before it returns.
    EXPECT_EQ(caller.sent,
              "Hello, Ada! \xC9\xCD\xBB\xDB\r\nType a line: hello\r\nYou said: hello\r\n")
        << "case " << name;
  }
}

TEST(DoorPump, ACallerWhoFallsBehindHoldsTheDoorBack) {
  test::TempDir temp;
  auto door = StartDoor(temp, DoorIo::Stdio, {"winch"});
  ScriptedCaller caller;
  caller.isBehind = [&] { return caller.receives < 50; };
  caller.react = [&](const std::string& sent) {
    if (caller.receives < 50) {
      EXPECT_EQ(sent, "") << "sent while the line was behind";
    }
    return ScriptedCaller::Reply{"", sent.find("size") != std::string::npos};
  };
  EXPECT_EQ(board::PumpDoor(*door, caller, kNoLimit).end, DoorEnd::CallerGone);
  EXPECT_GE(caller.receives, 50);
}

TEST(DoorPump, AWindowChangeReachesTheDoor) {
  test::TempDir temp;
  auto door = StartDoor(temp, DoorIo::Stdio, {"winch"});
  ScriptedCaller caller;
  caller.newCols = 100;
  caller.newRows = 37;
  caller.react = [](const std::string& sent) {
    return ScriptedCaller::Reply{"", sent.find("size 100x37\n") != std::string::npos};
  };
  EXPECT_EQ(board::PumpDoor(*door, caller, kNoLimit).end, DoorEnd::CallerGone);
  EXPECT_NE(caller.sent.find("size 80x25\nsize 100x37\n"), std::string::npos) << caller.sent;
}

bool Gone(pid_t pid) {
  return kill(pid, 0) != 0 && errno == ESRCH &&
         !std::filesystem::exists("/proc/" + std::to_string(pid));
}

// The value after "key=" in the door's first line.
pid_t Number(const std::string& text, const std::string& key) {
  const size_t at = text.find(key + "=");
  return at == std::string::npos ? -1 : std::stoi(text.substr(at + key.size() + 1));
}

// A door that never exits, and ignores TERM, ends at its limit or with its caller, its child too.
TEST(DoorPump, TheTimeLimitAndAHangUpEndTheWholeDoor) {
  DoorProcess::AdoptOrphans();
  struct Case {
    const char* name;
    bool hangUp;
    DoorEnd end;
  } cases[] = {{"time limit", false, DoorEnd::TimeUp}, {"hang-up", true, DoorEnd::CallerGone}};
  for (const Case& c : cases) {
    test::TempDir temp;
    auto door = StartDoor(temp, DoorIo::Stdio, {"hang"});
    ScriptedCaller caller;
    caller.react = [&](const std::string& sent) {
      return ScriptedCaller::Reply{"", c.hangUp && sent.find("child=") != std::string::npos};
    };
    // Three seconds of the test's clock: each wait moves it, so no real time is raced.
    const board::DoorTimeLimit limit(0, c.hangUp ? 0 : 3000, -1);
    const board::DoorOutcome outcome = board::PumpDoor(*door, caller, limit, 100);
    EXPECT_EQ(outcome.end, c.end) << "case " << c.name;
    EXPECT_EQ(outcome.status, 128 + SIGKILL) << "case " << c.name;
    if (!c.hangUp) {
      EXPECT_GE(caller.clockMs, 3000) << "case " << c.name;
    }
    const pid_t pid = Number(caller.sent, "pid");
    const pid_t child = Number(caller.sent, "child");
    ASSERT_GT(pid, 0) << "case " << c.name << ": " << caller.sent;
    EXPECT_TRUE(Gone(pid)) << "case " << c.name;
    EXPECT_TRUE(Gone(child)) << "case " << c.name;
  }
}

}  // namespace
