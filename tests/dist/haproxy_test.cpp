// Two servers behind a real HAProxy, as the README's "Several servers behind HAProxy" sets them
// up: its serve command lines and its haproxy.cfg, read from the README with this machine's
// addresses and free ports put in, and one user base in PostgreSQL. Callers from several
// addresses log in on either server, each server's log names the caller's own address, the
// limit per address counts the address the PROXY header names, and when one server stops the
// next callers all reach the other.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "dist/replaced_once.h"
#include "dist/spawned_process.h"
#include "support/needed_programs.h"
#include "support/run_program.h"
#include "telnet/serve_menus.h"
#include "telnet/telnet_client.h"
#include "users/postgres_server.h"

namespace {

constexpr const char* kPassword = "caller-Pw-1";

std::string Readme() {
  std::ifstream in(test::SourcePath("README.md"));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The README's indented lines from the one that starts with `first` to the next blank line,
// without their indent; continued lines ("\" at the end) joined when `join`.
std::string ReadmeBlock(const std::string& readme, const std::string& first, bool join) {
  const size_t at = readme.find("\n    " + first);
  if (at == std::string::npos) return {};
  std::istringstream lines(readme.substr(at + 1));
  std::string block;
  for (std::string line; std::getline(lines, line) && line.rfind("    ", 0) == 0;) {
    block += line.substr(4);
    if (join && !block.empty() && block.back() == '\\')
      block.pop_back();
    else if (join)
      break;
    else
      block += '\n';
  }
  return block;
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A TCP port that nothing listens on now at any of `addresses`.
uint16_t FreePort(const std::vector<std::string>& addresses) {
  for (;;) {
    uint16_t port = 0;
    std::vector<int> held;
    bool free = true;
    for (const std::string& name : addresses) {
      held.push_back(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
      sockaddr_in address = {};
      address.sin_family = AF_INET;
      address.sin_port = htons(port);  // the first address's choice, for the others
      inet_pton(AF_INET, name.c_str(), &address.sin_addr);
      socklen_t size = sizeof address;
      free = free && bind(held.back(), reinterpret_cast<sockaddr*>(&address), size) == 0;
      getsockname(held.back(), reinterpret_cast<sockaddr*>(&address), &size);
      if (port == 0) port = ntohs(address.sin_port);
    }
    for (const int fd : held) close(fd);
    if (free && port != 0) return port;
  }
}

// The socket a service tells its readiness on (sd_notify's "READY=1"), as systemd offers it.
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& path)
      : path_(path), fd_(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  ~NotifySocket() { close(fd_); }
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;

  const std::string& path() const { return path_; }
  bool waitReady(int timeoutMs = 10000) {
    pollfd wait = {fd_, POLLIN, 0};
    while (poll(&wait, 1, timeoutMs) == 1) {
      char message[512] = {};
      if (recv(fd_, message, sizeof message - 1, 0) <= 0) return false;
      if (std::string(message).find("READY=1") != std::string::npos) return true;
    }
    return false;
  }

 private:
  std::string path_;
  int fd_;
};

// A caller through the balancer from `from`, at the name prompt.
std::unique_ptr<test::TelnetClient> Call(uint16_t port, const std::string& from) {
  auto caller = std::make_unique<test::TelnetClient>(port, 80, 25, from.c_str());
  caller->waitFor("Name: ", 10000);
  return caller;
}

// Logs the caller in; the node it reached, from the menu ("Node N files"), or 0.
int LogIn(test::TelnetClient& caller) {
  if (caller.data().find("Name: ") == std::string::npos) return 0;
  caller.send("Caller\r\n");
  if (!caller.waitFor("Password: ")) return 0;
  const size_t from = caller.data().size();
  caller.send(std::string(kPassword) + "\r\n");
  if (!caller.waitForAfter(from, " files", 10000)) return 0;
  std::smatch node;
  const std::string after = caller.data().substr(from);
  return std::regex_search(after, node, std::regex("Node ([0-9]+) files")) ? std::stoi(node[1]) : 0;
}

TEST(HAProxy, CallersReachBothServersWithTheirOwnAddressesAndTheOtherWhenOneStops) {
  SKIP_OR_FAIL_IF_MISSING(test::MissingPrograms({{"haproxy", "haproxy"}}));
  LIGHTBAR_NEED_POSTGRES();
  const std::string readme = Readme();

  // One user base for both servers, written by `lightbar user`.
  test::PostgresServer database;
  database.sql("CREATE ROLE lightbar_board LOGIN PASSWORD 'board-Pw-1'");
  database.sql("ALTER DATABASE lightbar OWNER TO lightbar_board");
  const std::string users = database.uri("lightbar_board", "board-Pw-1");
  const test::ProgramResult added = test::RunProgram(
      test::BuildPath("lightbar"), {"user", "add", "Caller", "--password-stdin", "--users", users},
      std::string(kPassword) + "\n");
  ASSERT_EQ(added.status, 0) << added.err;

  // The README's two servers, on two addresses of this machine with one free port; one node at
  // a time per address, the other limits as the README's lines leave them.
  test::ServeMenus menus;
  test::TempDir state;
  const uint16_t port = FreePort({"127.0.0.11", "127.0.0.12"});
  const auto serve = [&](const std::string& host, const std::string& address) {
    std::string line = ReadmeBlock(readme, host + "$ lightbar serve", true);
    line = test::ReplacedOnce(line, host + "$ lightbar serve ", "");
    line = test::ReplacedOnce(line, "/srv/lightbar/menus", menus.menus.path());
    line = test::ReplacedOnce(line, "--listen 0.0.0.0", "--listen " + address);
    line = test::ReplacedOnce(line, "--port 2323", "--port " + std::to_string(port));
    line = test::ReplacedOnce(line, "--proxy-from 10.0.0.2/32", "--proxy-from 127.0.0.1/32");
    test::SpawnOptions options;
    options.argv = Words(test::BuildPath("lightbar") + " serve " + line);
    options.argv.insert(options.argv.end(),
                        {"--users", users, "--state", state.path(), "--per-address", "1"});
    options.env = {"PATH=/usr/bin:/bin"};
    auto server = std::make_unique<test::SpawnedProcess>(options);
    EXPECT_TRUE(server->waitForLog("event=listening transport=telnet", 10000)) << server->log();
    return server;
  };
  const auto a = serve("A", "127.0.0.11");
  const auto b = serve("B", "127.0.0.12");
  const auto onA = [](int node) { return node >= 1 && node <= 400; };
  const auto onB = [](int node) { return node >= 401 && node <= 800; };

  // The README's haproxy.cfg, in front of them.
  const uint16_t front = FreePort({"127.0.0.1"});
  std::string config = ReadmeBlock(readme, "# haproxy.cfg on 10.0.0.2", false);
  config = test::ReplacedOnce(config, "bind :23", "bind 127.0.0.1:" + std::to_string(front));
  config = test::ReplacedOnce(config, "10.0.0.11:2323", "127.0.0.11:" + std::to_string(port));
  config = test::ReplacedOnce(config, "10.0.0.12:2323", "127.0.0.12:" + std::to_string(port));
  config = test::ReplacedOnce(config, "port 2323", "port " + std::to_string(port));
  test::TempDir dir;
  dir.write("haproxy.cfg", config);
  NotifySocket notify(dir.file("notify"));
  test::SpawnOptions options;
  options.argv = {test::FindProgram("haproxy"), "-Ws", "-f", dir.file("haproxy.cfg")};
  options.env = {"NOTIFY_SOCKET=" + notify.path(), "PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
  test::SpawnedProcess haproxy(options);
  ASSERT_TRUE(notify.waitReady()) << haproxy.log() << config;

  // The limit per address counts the caller's address from the header, not the balancer's:
  // 127.0.0.9 gets a node on each server (the least busy one takes the second) and no third,
  // while 127.0.0.10, behind the same balancer, gets one.
  auto first = Call(front, "127.0.0.9");
  auto second = Call(front, "127.0.0.9");
  ASSERT_NE(first->data().find("Name: "), std::string::npos)
      << first->data() << a->log() << b->log();
  ASSERT_NE(second->data().find("Name: "), std::string::npos) << second->data();
  auto third = Call(front, "127.0.0.9");
  EXPECT_TRUE(third->waitFor("Too many calls from your address at once")) << third->data();
  EXPECT_TRUE(third->waitClosed());
  auto other = Call(front, "127.0.0.10");
  EXPECT_NE(other->data().find("Name: "), std::string::npos) << other->data();
  const std::string refusal = "event=refused peer=127.0.0.9:";
  EXPECT_EQ(
      (a->log().find(refusal) != std::string::npos) + (b->log().find(refusal) != std::string::npos),
      1)
      << a->log() << b->log();
  EXPECT_NE(a->log().find(" peer=127.0.0.9:"), std::string::npos) << a->log();
  EXPECT_NE(b->log().find(" peer=127.0.0.9:"), std::string::npos) << b->log();

  // Callers from other addresses log in on either server, whose log names each one's address.
  std::vector<std::unique_ptr<test::TelnetClient>> callers;
  int onEach[2] = {0, 0};
  for (int n = 2; n <= 5; ++n) {
    const std::string from = "127.0.0." + std::to_string(n);
    callers.push_back(Call(front, from));
    const int node = LogIn(*callers.back());
    ASSERT_TRUE(onA(node) || onB(node)) << from << ": " << callers.back()->data();
    const test::SpawnedProcess& server = onA(node) ? *a : *b;
    ++onEach[onA(node) ? 0 : 1];
    EXPECT_TRUE(server.waitForLog("event=connect node=" + std::to_string(node) +
                                  " transport=telnet peer=" + from + ":"))
        << server.log();
  }
  EXPECT_GE(onEach[0], 1);
  EXPECT_GE(onEach[1], 1);
  EXPECT_NE(a->log().find(" via=127.0.0.1:"), std::string::npos) << a->log();

  // Server A stops; the next callers all reach B: the first three log in, and more follow,
  // more than the connect limit lets one address make, so that B counts each caller's own.
  EXPECT_EQ(a->stop(), 0) << a->log();
  for (int n = 31; n <= 42; ++n) {
    const std::string from = "127.0.0." + std::to_string(n);
    auto caller = Call(front, from);
    EXPECT_NE(caller->data().find("Name: "), std::string::npos) << from << ": " << caller->data();
    EXPECT_TRUE(b->waitForLog("transport=telnet peer=" + from + ":")) << b->log();
    if (n > 33) continue;
    const int node = LogIn(*caller);
    EXPECT_TRUE(onB(node)) << from << " reached node " << node << ": " << caller->data() << "\n"
                           << haproxy.log();
  }
  EXPECT_EQ(b->log().find("reason=banned"), std::string::npos) << b->log();
  // The balancer's health checks took no node: no node was ever the balancer's own address.
  EXPECT_EQ(a->log().find("peer=127.0.0.1:"), std::string::npos) << a->log();
  EXPECT_EQ(b->log().find("peer=127.0.0.1:"), std::string::npos) << b->log();
}

}  // namespace
