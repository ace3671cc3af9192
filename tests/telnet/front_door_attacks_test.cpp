// The front door against the attacks of a red team, as they ran them, through real sockets from
// many addresses of 127.0.0.0/8: a slow-loris at the login, a full web waiting room, page loads
// that would ban a browser, a rebound DNS name, and guessing passwords. Every loop is bounded in
// count and time.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "telnet/raw_client.h"
#include "telnet/serve_menus.h"
#include "telnet/serve_process.h"
#include "telnet/telnet_client.h"

namespace {

using namespace std::chrono_literals;
using test::RawClient;
using test::ServeMenus;
using Clock = std::chrono::steady_clock;

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::string Loopback(int a, int b) {
  return "127.0." + std::to_string(a) + "." + std::to_string(b);
}

std::string PageRequest(uint16_t port, const std::string& extra = "") {
  return "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nAccept-Encoding: gzip, deflate\r\n" + extra + "\r\n";
}

std::string SocketRequest(uint16_t port, const std::string& host = "") {
  const std::string name = host.empty() ? "127.0.0.1:" + std::to_string(port) : host;
  return "GET /ws HTTP/1.1\r\nHost: " + name +
         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: http://" +
         name + "\r\n\r\n";
}

// A board with users, so that callers meet the login.
struct LoginBoard {
  LoginBoard() { test::AddUser(state, "sysop", "right-password"); }
  std::vector<std::string> args(std::vector<std::string> more) const {
    std::vector<std::string> all = {"--menus", menus.menus.path(), "--menu",
                                    "MAIN",    "--state",          state.path()};
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }
  ServeMenus menus;
  test::TempDir state;
};

// Two callers from each of two addresses hold every node with bytes the login drops (NUL,
// backspace on an empty field, characters past the name's cap), as the red team's 16 addresses
// held 32 nodes. Those bytes are no activity, and the login's deadline ends every hold.
TEST(FrontDoorAttacks, ASlowLorisAtTheLoginHoldsNoNode) {
  LoginBoard board;
  test::ServeProcess server(board.args(
      {"--max-nodes", "4", "--per-address", "2", "--login-timeout", "3", "--idle-timeout", "2"}));
  struct Loris {
    const char* name;
    std::string drip;  // sent every 200 ms
    const char* end;   // the log's reason
  } kinds[] = {
      {"NUL", std::string(1, '\0'), "event=disconnect node="},
      {"backspace on an empty name", "\b", "event=disconnect node="},
  };
  std::vector<std::unique_ptr<test::TelnetClient>> loris;
  for (int i = 0; i < 4; ++i) {
    loris.push_back(std::make_unique<test::TelnetClient>(server.port(), 80, 25,
                                                         Loopback(1, 10 + i / 2).c_str()));
    ASSERT_TRUE(loris.back()->waitFor("Name: ")) << "caller " << i << "\n" << server.log();
  }
  // Past the name's cap, characters are dropped too.
  loris[3]->send(std::string(40, 'n'));
  test::TelnetClient turnedAway(server.port(), 80, 25, "127.0.1.20");
  EXPECT_TRUE(turnedAway.waitFor("All nodes are busy")) << turnedAway.data();
  const auto start = Clock::now();
  for (int tick = 0; tick < 25 && Clock::now() - start < 5s; ++tick) {
    for (int i = 0; i < 4; ++i) {
      try {
        loris[i]->send(i == 3 ? "x" : kinds[i % 2].drip);
      } catch (const std::exception&) {
        // dropped already
      }
    }
    std::this_thread::sleep_for(200ms);
  }
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(loris[i]->waitClosed(3000)) << "caller " << i << " (" << kinds[i % 2].name << ")";
  // The idle time ended the drips (2 s) before the deadline (3 s) could.
  const std::string log = server.log();
  EXPECT_EQ(Count(log, " reason=idle "), 4u) << log;
  test::TelnetClient after(server.port(), 80, 25, "127.0.1.21");
  EXPECT_TRUE(after.waitFor("Name: ")) << server.log();
}

// A caller who types a real name slowly, a byte within every idle time, is still done at the
// deadline; SSH's handshake has the same deadline (its test is the SSH client's).
TEST(FrontDoorAttacks, TheLoginDeadlineEndsATypistWhoNeverFinishes) {
  LoginBoard board;
  test::ServeProcess server(board.args({"--login-timeout", "2", "--idle-timeout", "60"}));
  test::TelnetClient slow(server.port(), 80, 25, "127.0.2.10");
  ASSERT_TRUE(slow.waitFor("Name: ")) << server.log();
  const auto start = Clock::now();
  for (int i = 0; i < 30 && !slow.closedByServer() && Clock::now() - start < 6s; ++i) {
    slow.send("s");
    slow.waitQuiet(150, 300);
  }
  EXPECT_TRUE(slow.waitFor("Login time is up, goodbye.", 3000)) << slow.data();
  EXPECT_TRUE(slow.waitClosed(3000));
  EXPECT_GE(Clock::now() - start, 1500ms);  // not before its time
  ASSERT_TRUE(server.waitForLog("event=login-timeout node=1 peer=127.0.2.10:")) << server.log();
}

// 52 addresses with 10 connections each filled the room's 512 places; each address now has a
// share, a connection over it is answered 503 and logged (once per address, then summed up),
// and a new browser still gets its page.
TEST(FrontDoorAttacks, TheWebRoomGivesEachAddressAShare) {
  ServeMenus dirs;
  test::ServeProcess server({"--open", "--menus", dirs.menus.path(), "--menu", "MAIN", "--web-port",
                             "0", "--connect-limit", "10/60"});
  const uint16_t web = server.portOf("web");
  ASSERT_NE(web, 0) << server.log();
  std::vector<std::unique_ptr<RawClient>> flood;
  for (int address = 0; address < 52; ++address)
    for (int i = 0; i < 10; ++i) {
      flood.push_back(std::make_unique<RawClient>(web, Loopback(3, 10 + address).c_str()));
      ASSERT_TRUE(flood.back()->connected()) << "address " << address << " connection " << i;
    }
  // Sweeps over the connections until every answer has come (well before a guest's 10 s).
  std::vector<bool> answered(flood.size(), false);
  size_t refused = 0;
  const auto start = Clock::now();
  while (refused < 52u * 4 && Clock::now() - start < 6s)
    for (size_t i = 0; i < flood.size(); ++i)
      if (!answered[i] && flood[i]->waitFor("HTTP/1.1 503 ", 5)) {
        answered[i] = true;
        ++refused;
      }
  // Every address got its share (six places) and no more.
  EXPECT_EQ(refused, 52u * 4) << server.log().substr(0, 2000);
  RawClient browser(web, "127.0.4.1");
  browser.send(PageRequest(web));
  EXPECT_TRUE(browser.waitFor("HTTP/1.1 200 OK\r\n")) << browser.data().substr(0, 300);
  flood.clear();
  EXPECT_EQ(server.stop(), 0);
  const std::string log = server.log();
  EXPECT_EQ(Count(log, " reason=room-share transport=web"), 52u) << log.substr(0, 3000);
  EXPECT_EQ(Count(log, "event=refused-summary "), 52u) << log.substr(0, 3000);
  EXPECT_EQ(Count(log, " count=3 seconds=60.0 reasons=room-share:3 "), 52u)
      << log.substr(log.size() - std::min<size_t>(log.size(), 2000));
  EXPECT_LT(log.size(), 16u * 1024) << "a flood writes a small log";
}

// The page comes from the server without a node, compressed, and a reload with its validator
// costs a few hundred bytes; page loads are no calls, so they never ban the browser.
TEST(FrontDoorAttacks, PageLoadsNeedNoNodeAndCountForNothing) {
  ServeMenus dirs;
  test::ServeProcess server({"--open", "--menus", dirs.menus.path(), "--menu", "MAIN", "--web-port",
                             "0", "--connect-limit", "3/60", "--ban", "600"});
  const uint16_t web = server.portOf("web");
  ASSERT_NE(web, 0) << server.log();
  RawClient first(web, "127.0.5.10");
  first.send(PageRequest(web));
  ASSERT_TRUE(first.closedAfter(5000));
  const std::string& answer = first.data();
  ASSERT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer.substr(0, 300);
  EXPECT_NE(answer.find("Content-Encoding: gzip\r\n"), std::string::npos) << answer.substr(0, 300);
  const size_t tagAt = answer.find("ETag: ");
  ASSERT_NE(tagAt, std::string::npos);
  const std::string tag = answer.substr(tagAt + 6, answer.find("\r\n", tagAt) - tagAt - 6);
  const size_t headEnd = answer.find("\r\n\r\n") + 4;
  EXPECT_LT(answer.size() - headEnd, 300u * 1024) << "the page compressed";
  EXPECT_EQ(answer.compare(headEnd, 2, "\x1f\x8b"), 0);
  for (int reload = 0; reload < 10; ++reload) {
    RawClient again(web, "127.0.5.10");
    again.send(PageRequest(web, "If-None-Match: " + tag + "\r\n"));
    ASSERT_TRUE(again.closedAfter(5000)) << "reload " << reload;
    EXPECT_TRUE(again.data().starts_with("HTTP/1.1 304 Not Modified\r\n")) << again.data();
    EXPECT_LT(again.data().size(), 400u) << "reload " << reload;
  }
  EXPECT_TRUE(server.children().empty());
  // After eleven page loads the browser's line is still its first call.
  RawClient line(web, "127.0.5.10");
  line.send(SocketRequest(web));
  EXPECT_TRUE(line.waitFor("HTTP/1.1 101 ")) << line.data() << server.log();
  const std::string log = server.log();
  EXPECT_EQ(Count(log, "event=connect "), 1u) << log;
  EXPECT_EQ(Count(log, "reason=banned"), 0u) << log;
}

// Browsers of one address that take their page slowly hold only that address's share of the
// server's senders; others still get theirs.
TEST(FrontDoorAttacks, PagesReadSlowlyHoldOnlyTheirAddresssShare) {
  ServeMenus dirs;
  test::ServeProcess server(
      {"--open", "--menus", dirs.menus.path(), "--menu", "MAIN", "--web-port", "0"});
  const uint16_t web = server.portOf("web");
  ASSERT_NE(web, 0) << server.log();
  std::vector<std::unique_ptr<RawClient>> slow;
  for (int i = 0; i < 6; ++i) {
    slow.push_back(std::make_unique<RawClient>(web, "127.0.9.10"));
    slow.back()->shrinkReceiveBuffer(1024);
    slow.back()->send(PageRequest(web));  // and reads nothing of the answer
  }
  ASSERT_TRUE(server.waitForLog("event=listening transport=web"));
  // The six answers under way: each has begun to come, and none is read.
  for (auto& client : slow) ASSERT_TRUE(client->unreadAfter()) << "no answer began";
  RawClient seventh(web, "127.0.9.10");
  seventh.send(PageRequest(web));
  EXPECT_TRUE(seventh.waitFor("HTTP/1.1 503 ")) << seventh.data().substr(0, 200);
  RawClient other(web, "127.0.9.11");
  other.send(PageRequest(web));
  EXPECT_TRUE(other.waitFor("HTTP/1.1 200 OK\r\n")) << other.data().substr(0, 200);
  EXPECT_TRUE(server.waitForLog("event=refused peer=127.0.9.10:")) << server.log();
  EXPECT_NE(server.log().find("reason=senders-full transport=web"), std::string::npos)
      << server.log();
}

// A page elsewhere whose DNS name was rebound to the board sends its own name as Host and as
// Origin: refused, unless the sysop names it.
TEST(FrontDoorAttacks, ARequestUnderAnUnknownNameIsRefused) {
  ServeMenus dirs;
  for (const bool named : {false, true}) {
    std::vector<std::string> args = {"--open",     "--menus", dirs.menus.path(), "--menu", "MAIN",
                                     "--web-port", "0"};
    if (named) args.insert(args.end(), {"--web-host", "Board.Example"});
    test::ServeProcess server(args);
    const uint16_t web = server.portOf("web");
    ASSERT_NE(web, 0) << server.log();
    for (const char* name : {"evil.example", "board.example"}) {
      RawClient client(web, "127.0.6.10");
      client.send(SocketRequest(web, std::string(name) + ":" + std::to_string(web)));
      const bool known = named && std::string(name) == "board.example";
      EXPECT_TRUE(client.waitFor(known ? "HTTP/1.1 101 " : "HTTP/1.1 403 "))
          << name << " named " << named << "\n"
          << client.data();
    }
    const std::string log = server.log();
    EXPECT_EQ(Count(log, "reason=host transport=web"), 1u) << log;  // summed up after the first
    EXPECT_EQ(Count(log, "event=connect "), named ? 1u : 0u) << log;
  }
}

// Guessing one name's password: each failure from the guesser's address makes its next try
// wait longer, and the log says so; the real user elsewhere gets in at once.
TEST(FrontDoorAttacks, FailedLoginsSlowTheGuesserOnly) {
  LoginBoard board;
  test::ServeProcess server(board.args({"--login-timeout", "30"}));
  test::TelnetClient guesser(server.port(), 80, 25, "127.0.7.10");
  ASSERT_TRUE(guesser.waitFor("Name: "));
  for (int i = 0; i < 2; ++i) {
    const size_t from = guesser.data().size();
    guesser.send("sysop\rguess" + std::to_string(i) + "\r");
    ASSERT_TRUE(guesser.waitForAfter(from, "Wrong name or password.\r\n\r\nName: ", 8000))
        << guesser.data();
  }
  ASSERT_TRUE(server.waitForLog("event=login-penalty node=1 peer=127.0.7.10:")) << server.log();
  EXPECT_NE(server.log().find(" failures=2 seconds=2.0 "), std::string::npos) << server.log();
  // The real user, from another address, is not held by the guesser's failures: both try at
  // once, and the user is in first.
  test::TelnetClient user(server.port(), 80, 25, "127.0.7.20");
  ASSERT_TRUE(user.waitFor("Name: "));
  const auto tried = Clock::now();
  guesser.send("sysop\rright-password\r");
  user.send("sysop\rright-password\r");
  ASSERT_TRUE(server.waitForLog("event=login node=2 user=sysop")) << server.log();
  // The guesser's third try waits out its penalty (2 s from the second failure) before it is
  // checked, right or wrong.
  ASSERT_TRUE(server.waitForLog("event=login node=1 user=sysop", 8000)) << server.log();
  EXPECT_GE(Clock::now() - tried, 500ms);
  const std::string log = server.log();
  EXPECT_LT(log.find("event=login node=2 "), log.find("event=login node=1 ")) << log;
  EXPECT_EQ(server.log().find("guess"), std::string::npos) << "no password in the log";
}

}  // namespace
