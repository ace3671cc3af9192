// The front door of `lightbar serve` through real sockets, with short timeouts and limits: idle
// and stalled callers, limits per address, refusals without a process, the PROXY protocol, the
// log file, and a flood before the menu.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/run_program.h"
#include "telnet/raw_client.h"
#include "telnet/serve_menus.h"
#include "telnet/serve_process.h"
#include "telnet/telnet_client.h"

namespace {

using namespace std::chrono_literals;
using test::RawClient;
using test::ServeMenus;

std::vector<std::string> Args(const ServeMenus& dirs, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"--open", "--menus", dirs.menus.path(), "--menu", "MAIN"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The log's lines that start with `prefix`.
size_t CountLines(const std::string& log, const std::string& prefix) {
  size_t count = 0;
  for (size_t at = 0; at < log.size();) {
    const size_t end = log.find('\n', at);
    if (log.compare(at, prefix.size(), prefix) == 0) ++count;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return count;
}

// A WebSocket request for the board's line, with the page's own origin.
std::string SocketRequest(uint16_t port, const std::string& extra = "") {
  const std::string host = "127.0.0.1:" + std::to_string(port);
  return "GET /ws HTTP/1.1\r\nHost: " + host +
         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: http://" +
         host + "\r\n" + extra + "\r\n";
}

// VmHWM (peak resident memory) of a process, in KiB.
long PeakKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  return -1;
}

TEST(FrontDoor, IdleCallersAreWarnedThenDroppedInTheMenuAndAtThePause) {
  ServeMenus dirs;
  test::ServeProcess server(Args(dirs, {"--idle-timeout", "2"}));
  test::TelnetClient menu(server.port());
  test::TelnetClient pause(server.port());
  ASSERT_TRUE(menu.waitFor("Goodbye")) << server.log();
  ASSERT_TRUE(pause.waitFor("Goodbye")) << server.log();
  pause.send("\r\n");
  ASSERT_TRUE(pause.waitFor("Selected: ")) << pause.data();

  // The warning comes halfway; a key after it draws the row again and the time starts over.
  ASSERT_TRUE(menu.waitFor("You have been idle: the call ends in 1 seconds", 5000)) << menu.data();
  const size_t warned = menu.data().size();
  menu.send("\x1b[B");
  menu.waitQuiet(200);
  EXPECT_NE(menu.data().find("Node 1 files", warned), std::string::npos)
      << "the bottom row was not drawn again";
  EXPECT_FALSE(menu.closedByServer());
  EXPECT_TRUE(menu.waitFor("You have been idle", 5000));
  EXPECT_TRUE(menu.waitClosed(5000));
  EXPECT_TRUE(pause.waitFor("You have been idle", 5000)) << pause.data();
  EXPECT_TRUE(pause.waitClosed(5000));
  EXPECT_TRUE(server.waitForLog("event=disconnect node=1 reason=idle ")) << server.log();
  EXPECT_TRUE(server.waitForLog("event=disconnect node=2 reason=idle ")) << server.log();
  EXPECT_TRUE(server.running());
}

// A caller whose side takes no output: its node ends after the stall timeout, and only it.
TEST(FrontDoor, ACallerThatReadsNothingIsAStall) {
  ServeMenus dirs;
  test::ServeProcess server(Args(dirs, {"--stall-timeout", "1"}));
  test::TelnetClient other(server.port());
  ASSERT_TRUE(other.waitFor("Goodbye"));
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int small = 4096;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // One Down at a time, each moving the highlight and so painted (keys already waiting are typed
  // ahead and only their end is painted), and nothing read: the node's output piles up.
  const std::string keys = "\x1b[B";
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!server.waitForLog("reason=stall", 1) && std::chrono::steady_clock::now() < until) {
    (void)send(fd, keys.data(), keys.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    std::this_thread::sleep_for(20ms);
  }
  close(fd);
  EXPECT_TRUE(server.waitForLog("event=disconnect node=2 reason=stall ")) << server.log();
  other.send("\x1b[B");
  other.waitQuiet(100);
  EXPECT_FALSE(other.closedByServer());
}

TEST(FrontDoor, NodesPerAddressAndRefusalsWithoutAProcess) {
  ServeMenus dirs;
  test::ServeProcess server(Args(dirs, {"--per-address", "1", "--max-nodes", "2"}));
  test::TelnetClient first(server.port());
  ASSERT_TRUE(first.waitFor("Goodbye")) << server.log();
  test::TelnetClient again(server.port());
  EXPECT_TRUE(again.waitFor("Too many calls from your address at once")) << again.data();
  EXPECT_TRUE(again.waitClosed());
  test::TelnetClient elsewhere(server.port(), 80, 25, "127.0.0.2");
  ASSERT_TRUE(elsewhere.waitFor("Goodbye")) << server.log();
  // Every node busy: the refusals hold no process, even while their callers stay connected.
  std::vector<std::unique_ptr<test::TelnetClient>> refused;
  for (int i = 0; i < 20; ++i)
    refused.push_back(std::make_unique<test::TelnetClient>(server.port(), 80, 25, "127.0.0.3"));
  for (auto& caller : refused)
    EXPECT_TRUE(caller->waitFor("All nodes are busy, please call again later.\r\n"));
  EXPECT_EQ(server.children().size(), 2u);
  const std::string log = server.log();
  EXPECT_EQ(CountLines(log, "event=refused peer=127.0.0.1:"), 1u) << log;
  EXPECT_NE(log.find("reason=per-address"), std::string::npos) << log;
  // A flood of refusals from one address: its first is logged, the rest summed up in one line
  // when the window ends (here, when the server stops).
  EXPECT_EQ(CountLines(log, "event=refused peer=127.0.0.3:"), 1u) << log;
  EXPECT_EQ(CountLines(log, "event=connect node="), 2u) << log;
  EXPECT_NE(log.find("event=connect node=2 transport=telnet peer=127.0.0.2:"), std::string::npos)
      << log;
  EXPECT_EQ(server.stop(), 0);
  EXPECT_NE(server.log().find(
                "event=refused-summary address=127.0.0.3 count=19 seconds=60.0 reasons=busy:19 "),
            std::string::npos)
      << server.log();
}

TEST(FrontDoor, AnAddressThatConnectsTooOftenIsBannedForAWhile) {
  ServeMenus dirs;
  test::ServeProcess server(Args(dirs, {"--connect-limit", "3/60", "--ban", "2"}));
  for (int i = 0; i < 3; ++i) {
    test::TelnetClient caller(server.port());
    ASSERT_TRUE(caller.waitFor("Goodbye")) << "call " << i << "\n" << server.log();
  }
  // The fourth call goes over the limit and starts the ban; the fifth falls within it. Both
  // connect before either is answered, so that the fifth cannot come after a short ban's end
  // however slowly the machine goes.
  std::vector<std::unique_ptr<test::TelnetClient>> over;
  for (int i = 0; i < 2; ++i) over.push_back(std::make_unique<test::TelnetClient>(server.port()));
  for (auto& caller : over) {
    EXPECT_TRUE(caller->waitFor("Too many calls from your address, please wait a while."))
        << caller->data();
    EXPECT_TRUE(caller->waitClosed());
  }
  // The ban began before its first refusal came: from here on its time only runs out.
  const auto refused = std::chrono::steady_clock::now();
  test::TelnetClient other(server.port(), 80, 25, "127.0.0.2");
  EXPECT_TRUE(other.waitFor("Goodbye")) << server.log();
  EXPECT_EQ(CountLines(server.log(), "event=refused peer=127.0.0.1:"), 1u) << server.log();
  EXPECT_NE(server.log().find("reason=banned"), std::string::npos);
  // The ban ends after its time; then the calls in the window count again from the start. (A
  // wait that runs long only leaves the ban further behind.)
  std::this_thread::sleep_until(refused + 2200ms);
  test::TelnetClient later(server.port());
  EXPECT_TRUE(later.waitFor("Goodbye")) << server.log();
  later.close();
  EXPECT_EQ(server.stop(), 0);
  EXPECT_NE(server.log().find("event=refused-summary address=127.0.0.1 count=1 seconds=60.0 "
                              "reasons=banned:1 "),
            std::string::npos)
      << server.log();
}

// The PROXY header counts only from the trusted load balancer, and then the caller's address
// is the one the log and the limits see.
TEST(FrontDoor, ProxyHeadersFromTrustedBalancersOnly) {
  ServeMenus dirs;
  test::ServeProcess server(Args(dirs, {"--proxy-from", "127.0.0.1/32", "--per-address", "1"}));
  test::TelnetClient v1(server.port());
  v1.send("PROXY TCP4 203.0.113.7 127.0.0.1 5555 23\r\n");
  ASSERT_TRUE(v1.waitFor("Goodbye")) << server.log();
  test::TelnetClient v2(server.port());
  const uint8_t header[] = {0x0D, 0x0A, 0x0D, 0x0A, 0x00, 0x0D, 0x0A, 0x51, 0x55, 0x49,
                            0x54, 0x0A, 0x21, 0x11, 0x00, 0x0C, 198,  51,   100,  9,
                            127,  0,    0,    1,    0x04, 0x00, 0x00, 0x17};
  v2.send({reinterpret_cast<const char*>(header), sizeof header});
  ASSERT_TRUE(v2.waitFor("Goodbye")) << server.log();
  // A second caller behind the same real address meets the limit of one node.
  test::TelnetClient same(server.port());
  same.send("PROXY TCP4 203.0.113.7 127.0.0.1 5556 23\r\n");
  EXPECT_TRUE(same.waitFor("Too many calls from your address at once")) << same.data();
  // A header that is no PROXY header, from the balancer, is refused.
  test::TelnetClient broken(server.port());
  broken.send("PROXY TCP4 999.1.1.1 127.0.0.1 1 23\r\n");
  EXPECT_TRUE(broken.waitClosed());
  // From anyone else a PROXY header is refused.
  test::TelnetClient spoof(server.port(), 80, 25, "127.0.0.2");
  spoof.send("PROXY TCP4 10.9.9.9 127.0.0.1 5555 23\r\n");
  EXPECT_TRUE(spoof.waitClosed());
  const std::string log = server.log();
  EXPECT_NE(log.find("event=connect node=1 transport=telnet peer=203.0.113.7:5555 via=127.0.0.1:"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("event=connect node=2 transport=telnet peer=198.51.100.9:1024 via="),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("event=refused peer=203.0.113.7:5556 reason=per-address"), std::string::npos)
      << log;
  EXPECT_TRUE(server.waitForLog("event=refused peer=127.0.0.2:")) << log;
  // The node that refused it logs its end, as every node that was logged as a connect does.
  EXPECT_TRUE(server.waitForLog("event=disconnect node=3 reason=hangup")) << server.log();
  EXPECT_EQ(CountLines(server.log(), "event=refused"), 3u) << server.log();
  EXPECT_EQ(server.log().find("10.9.9.9"), std::string::npos) << server.log();
}

// A browser's spare connections, which may never send a request, hold no node; a node is taken
// once a request has come. Behind a trusted web proxy the caller is the one X-Forwarded-For
// names, for the limits as for the log.
TEST(FrontDoor, WebConnectionsHoldANodeOnlyOnceTheyAsk) {
  ServeMenus dirs;
  test::ServeProcess server(Args(dirs, {"--web-port", "0", "--per-address", "1", "--max-nodes", "3",
                                        "--proxy-from", "127.0.0.2/32"}));
  const uint16_t web = server.portOf("web");
  ASSERT_NE(web, 0) << server.log();
  std::vector<std::unique_ptr<RawClient>> spares;
  for (int i = 0; i < 4; ++i) {
    spares.push_back(std::make_unique<RawClient>(web, "127.0.0.1"));
    ASSERT_TRUE(spares.back()->connected());
  }
  RawClient page(web, "127.0.0.1");
  page.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_TRUE(page.waitFor("HTTP/1.1 200 ")) << page.data().substr(0, 200);
  EXPECT_TRUE(page.closedAfter(5000));
  ASSERT_TRUE(server.waitForNodes(0));
  RawClient line(web, "127.0.0.1");
  line.send(SocketRequest(web));
  EXPECT_TRUE(line.waitFor("HTTP/1.1 101 ")) << line.data();
  EXPECT_EQ(server.children().size(), 1u);

  RawClient forwarded(web, "127.0.0.2");
  forwarded.send(SocketRequest(web, "X-Forwarded-For: 10.1.1.1, 203.0.113.9\r\n"));
  EXPECT_TRUE(forwarded.waitFor("HTTP/1.1 101 ")) << forwarded.data();
  RawClient sameCaller(web, "127.0.0.2");
  sameCaller.send(SocketRequest(web, "X-Forwarded-For: 203.0.113.9\r\n"));
  EXPECT_TRUE(sameCaller.waitFor("Too many calls from your address at once")) << sameCaller.data();
  RawClient otherCaller(web, "127.0.0.2");
  otherCaller.send(SocketRequest(web, "X-Forwarded-For: 198.51.100.4\r\n"));
  EXPECT_TRUE(otherCaller.waitFor("HTTP/1.1 101 ")) << otherCaller.data();
  // From anyone else the header names no one.
  RawClient spoof(web, "127.0.0.3");
  spoof.send(SocketRequest(web, "X-Forwarded-For: 198.51.100.4\r\n"));
  EXPECT_TRUE(spoof.waitFor("All nodes are busy")) << spoof.data();

  for (auto& spare : spares) EXPECT_FALSE(spare->closedAfter(0));
  const std::string log = server.log();
  EXPECT_EQ(CountLines(log, "event=connect node="), 3u) << log;  // three lines: the page took none
  EXPECT_NE(log.find("transport=web peer=203.0.113.9:0 via=127.0.0.2:"), std::string::npos) << log;
  EXPECT_NE(log.find("event=refused peer=203.0.113.9:0 reason=per-address transport=web"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("event=refused peer=127.0.0.3:"), std::string::npos) << log;
  EXPECT_EQ(log.find("198.51.100.4", log.find("event=refused peer=127.0.0.3:")), std::string::npos)
      << log;
}

// Processor time of a process so far (user and system), in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stol(field);  // utime and stime
  return ticks;
}

// Regression: a request head sent in part stayed readable in the socket, so the server polled
// it again at once, over and over, until the head's time ran out.
TEST(FrontDoor, APartOfARequestIsWaitedForWithoutSpinning) {
  ServeMenus dirs;
  test::ServeProcess server(Args(dirs, {"--web-port", "0"}));
  const uint16_t web = server.portOf("web");
  RawClient slow(web, "127.0.0.1");
  slow.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  EXPECT_FALSE(slow.closedAfter(200));
  const long before = CpuTicks(server.pid());
  EXPECT_FALSE(slow.closedAfter(1000));
  // A server that spins takes the whole second (100 ticks); one that waits takes next to none.
  EXPECT_LT(CpuTicks(server.pid()) - before, 30);
  EXPECT_TRUE(server.children().empty());
  slow.send("\r\n");
  EXPECT_TRUE(slow.waitFor("HTTP/1.1 200 ")) << slow.data().substr(0, 200);
}

// The log file and its reopening on SIGHUP, as a rotation does it; node numbers from
// --first-node.
TEST(FrontDoor, LogFileReopensOnSighupAndNodesStartAtTheFirstNode) {
  ServeMenus dirs;
  const std::string log = dirs.screens.file("serve.log");
  // With an SSH port: the host key's line (its fingerprint, for the sysop to publish) is in the
  // log file too.
  test::TempDir state;
  test::ServeProcess server(Args(dirs, {"--log", log, "--first-node", "7", "--max-nodes", "1",
                                        "--ssh-port", "0", "--state", state.path()}));
  EXPECT_NE(server.log().find("event=listening transport=telnet address=127.0.0.1 port="),
            std::string::npos);
  {
    test::TelnetClient caller(server.port());
    ASSERT_TRUE(caller.waitFor(ServeMenus::FirstOption(7))) << caller.data();
    test::TelnetClient busy(server.port());
    EXPECT_TRUE(busy.waitFor("All nodes are busy"));
    caller.send("\r\n");
    ASSERT_TRUE(caller.waitFor("Selected: "));
    caller.send("q");
    EXPECT_TRUE(caller.waitClosed());
  }
  for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(10ms)) {
    std::ifstream in(log);
    if (std::string((std::istreambuf_iterator<char>(in)), {}).find("reason=quit") !=
        std::string::npos)
      break;
  }
  ASSERT_TRUE(server.waitForNodes(0));
  std::filesystem::rename(log, log + ".1");
  kill(server.pid(), SIGHUP);
  // The server has reopened its log when the file is there again.
  for (auto until = std::chrono::steady_clock::now() + 5s;
       !std::filesystem::exists(log) && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(std::filesystem::exists(log)) << "the log was not reopened";
  test::TelnetClient next(server.port());
  ASSERT_TRUE(next.waitFor("Goodbye"));
  next.close();
  const auto waitFor = [&](const std::string& path, const std::string& text) {
    for (auto until = std::chrono::steady_clock::now() + 5s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms)) {
      std::ifstream in(path);
      const std::string all((std::istreambuf_iterator<char>(in)), {});
      if (all.find(text) != std::string::npos) return all;
    }
    std::ifstream in(path);
    return "missing " + text + " in:\n" + std::string((std::istreambuf_iterator<char>(in)), {});
  };
  const std::string first = waitFor(log + ".1", "event=disconnect node=7 reason=quit seconds=");
  EXPECT_EQ(first.find("missing"), std::string::npos) << first;
  EXPECT_NE(first.find("event=listening"), std::string::npos) << first;
  EXPECT_NE(first.find("event=host-key transport=ssh "), std::string::npos) << first;
  EXPECT_NE(first.find("event=refused peer=127.0.0.1:"), std::string::npos) << first;
  EXPECT_NE(first.find(" bytes_in="), std::string::npos) << first;
  const std::string second = waitFor(log, "event=disconnect node=7 reason=hangup");
  EXPECT_EQ(second.find("missing"), std::string::npos) << second;
  EXPECT_NE(second.find("event=connect node=7 "), std::string::npos) << second;
  EXPECT_EQ(second.find("event=listening"), std::string::npos) << second;
}

// Regression: megabytes sent during the window-size negotiation were all held, and then read as
// keys after the caller had gone.
TEST(FrontDoor, AFloodBeforeTheMenuCostsTheNodeNoMemory) {
  ServeMenus dirs;
  test::ServeProcess server(Args(dirs));
  test::TelnetClient quiet(server.port());
  ASSERT_TRUE(quiet.waitFor("Goodbye"));
  const auto quietNodes = server.children();
  ASSERT_EQ(quietNodes.size(), 1u);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string chunk(65536, 'x');  // never answers the window-size question
  size_t sent = 0;
  // Sent while the node waits for the window size (0.5 s): a node that held it all would grow
  // by as much; one that keeps a few KiB does not grow at all. (The bound leaves room for a
  // sanitizer's quarantine of freed buffers.)
  for (auto until = std::chrono::steady_clock::now() + 400ms;
       std::chrono::steady_clock::now() < until && sent < (size_t{32} << 20);) {
    const ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0)
      sent += static_cast<size_t>(n);
    else
      std::this_thread::sleep_for(1ms);
  }
  pid_t flooded = 0;
  for (const pid_t pid : server.children())
    if (pid != quietNodes[0]) flooded = pid;
  ASSERT_NE(flooded, 0);
  const long peak = PeakKiB(flooded);
  const long baseline = PeakKiB(quietNodes[0]);
  close(fd);
  EXPECT_GT(sent, size_t{4} << 20) << "the flood was too small to show anything";
  EXPECT_LT(peak, baseline + 12 * 1024) << "peak " << peak << " KiB, a quiet node " << baseline;
  EXPECT_TRUE(server.waitForLog("event=disconnect node=2 reason=hangup")) << server.log();
}

}  // namespace
