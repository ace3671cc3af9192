// Callers of `lightbar serve` hanging up in every state of a call: each node ends as a caller's
// hang-up ends it (reason=hangup), and the other node goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "telnet/serve_menus.h"
#include "telnet/serve_process.h"
#include "telnet/telnet_client.h"

namespace robustness {
namespace {

using namespace std::chrono_literals;

// The server's lines on the end of a node ("event=disconnect node=N reason=..."), in
// order; the lines on a caller coming in are left out.
std::vector<std::string> NodeEnds(const std::string& log) {
  std::vector<std::string> ends;
  size_t at = 0;
  for (size_t next; (next = log.find('\n', at)) != std::string::npos; at = next + 1) {
    const std::string line = log.substr(at, next - at);
    if (line.starts_with("event=disconnect ")) ends.push_back(line.substr(17));
  }
  return ends;
}

// Waits until the server has logged `count` node ends; the last one.
std::string NthNodeEnd(const test::ServeProcess& server, size_t count) {
  for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(10ms)) {
    const std::vector<std::string> ends = NodeEnds(server.log());
    if (ends.size() >= count) return ends[count - 1];
  }
  return "no end logged";
}

// "node=N reason=hangup ..." for a node other than node 1.
bool OtherNodeGone(const std::string& end) {
  return end.starts_with("node=") && !end.starts_with("node=1 ") &&
         end.find(" reason=hangup ") != std::string::npos;
}

TEST(HangUp, CallerGoneInEveryStateEndsOnlyItsNode) {
  std::string repaints;
  for (int i = 0; i < 300; ++i) repaints += "\x1b[B\x1b[A";
  struct Case {
    const char* name;
    bool waitForMenu;
    std::string bytes;
    bool waitForAnswer;
  } cases[] = {
      {"at once, before the telnet options", false, "", false},
      {"waiting for a key", true, "", false},
      {"after ESC", true, "\x1b", false},
      {"after ESC [", true, "\x1b[", false},
      {"after ESC O", true, "\x1bO", false},
      {"in the middle of repaints", true, repaints, false},
      {"inside a window-size subnegotiation", true, std::string("\xff\xfa\x1f\x00\x50", 5), false},
      {"in the pause after a choice", true, "\r", true},
  };
  test::ServeMenus dirs;
  test::ServeProcess server({"--open", "--menus", dirs.menus.path(), "--menu", "MAIN"});
  test::TelnetClient stays(server.port());
  ASSERT_TRUE(stays.waitFor("Goodbye")) << server.log();

  size_t ends = 0;
  for (const Case& c : cases) {
    {
      test::TelnetClient caller(server.port());
      if (c.waitForMenu) {
        ASSERT_TRUE(caller.waitFor("Goodbye")) << "case " << c.name;
      }
      if (!c.bytes.empty()) caller.send(c.bytes);
      if (c.waitForAnswer) caller.waitQuiet(100);
      caller.close();
    }
    const std::string end = NthNodeEnd(server, ++ends);
    EXPECT_TRUE(OtherNodeGone(end)) << "case " << c.name << ": " << end;
  }

  // Node 1 went on all the while: Down repaints, Enter chooses.
  stays.waitQuiet(50);
  const size_t before = stays.data().size();
  stays.send("\x1b[B");
  stays.waitQuiet();
  EXPECT_GT(stays.data().size(), before) << "node 1 did not repaint";
  EXPECT_TRUE(server.running());
  EXPECT_EQ(NodeEnds(server.log()).size(), ends) << server.log();
  stays.close();
  EXPECT_TRUE(server.waitForLog("event=disconnect node=1 reason=hangup")) << server.log();
}

}  // namespace
}  // namespace robustness
