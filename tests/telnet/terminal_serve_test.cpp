// What `serve` learns of each caller's terminal and how it meets it: the encoding, the window,
// the host's pause and the forms of Enter, with real sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "support/menu_files.h"
#include "support/run_program.h"
#include "telnet/serve_menus.h"
#include "telnet/serve_process.h"
#include "telnet/telnet_client.h"

namespace {

using test::ServeMenus;

// A client that connects and never says anything: no telnet answers, no position reports.
class SilentClient {
 public:
  explicit SilentClient(uint16_t port) {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket_ < 0 || connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address))
      throw std::runtime_error("cannot connect");
  }
  ~SilentClient() { close(); }
  void close() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
  }
  void send(std::string_view bytes) { ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  bool waitFor(std::string_view text, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (data_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd wait = {socket_, POLLIN, 0};
      if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[4096];
      const ssize_t n = recv(socket_, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      data_.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  const std::string& data() const { return data_; }

 private:
  int socket_ = -1;
  std::string data_;
};

size_t Count(const std::string& text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Reads until `text` has come `count` times.
bool WaitForCount(test::TelnetClient& caller, std::string_view text, size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Count(caller.data(), text) < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    caller.waitQuiet(20, 100);
  }
  return true;
}

// A menu whose hotkeys are the letters that the cursor keys' sequences end in.
struct LetterMenus {
  LetterMenus() {
    test::MenuFile menu;
    menu.options = {{"Bulletins", 'B'}, {"Chat", 'C'}, {"Doors", 'D'}};
    dirs.menus.write("BBS.PBM", test::MenuFileBytes(menu));
    dirs.menus.write("BBS.GLM", test::HighlightFileBytes({{'B', 0x1F, 1, 1, 20, 1},
                                                          {'C', 0x1F, 1, 2, 20, 2},
                                                          {'D', 0x1F, 1, 3, 20, 3}}));
  }
  std::vector<std::string> args(std::vector<std::string> more = {}) const {
    std::vector<std::string> all = {"--open", "--menus",        dirs.menus.path(),  "--menu",
                                    "BBS",    "--dump-screens", dirs.screens.path()};
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }
  ServeMenus dirs;
};

TEST(ServeTerminal, ASilentTerminalIsCp437AndItsLateReportsAreNoKeys) {
  ServeMenus dirs;
  test::ServeProcess server({"--open", "--menus", dirs.menus.path(), "--menu", "MAIN",
                             "--dump-screens", dirs.screens.path(), "--no-first-highlight"});
  SilentClient caller(server.port());
  // The negotiation and the probe give up in about 2 s; the bound is generous for a loaded box.
  ASSERT_TRUE(caller.waitFor("Goodbye", 20000)) << caller.data() << server.log();
  EXPECT_TRUE(server.waitForLog("event=terminal node=1 encoding=cp437 cols=80 rows=25"))
      << server.log();
  EXPECT_NE(caller.data().find("\x1b[?1l"), std::string::npos);  // normal cursor keys
  EXPECT_NE(caller.data().find("\x1b[6n"), std::string::npos);
  // The terminal answers at last, then the caller presses Down: the reports are no keys (";"
  // would select, "R" and the digits would be dropped keys).
  caller.send("\x1b[25;80R\x1b[25;4R");
  caller.send("\x1b[B");
  EXPECT_TRUE(caller.waitFor("44m", 5000)) << caller.data();
  caller.close();
  const nlohmann::json screen = dirs.waitForScreen(1);
  ASSERT_FALSE(screen.is_null()) << server.log();
  std::string highlighted;
  for (int i = 0; i < 20; ++i) highlighted += "17";  // the block's background on the text
  EXPECT_EQ(ServeMenus::RowAttrs(screen, 1), highlighted);
  EXPECT_EQ(screen.dump().find("Selected"), std::string::npos);
}

TEST(ServeTerminal, TheEncodingOfEachCaller) {
  ServeMenus dirs;
  // Box drawing and a blink bit, which is a bright background where a SAUCE record asks for iCE
  // colours (its flags' bit 0) and blinks elsewhere.
  const std::string art = "\x1b[2J\x1b[H\xda\xc4\xbf \x1b[5;41mhot\x1b[0m Goodbye\r\n";
  std::string ice = "SAUCE00" + std::string(121, '\0');
  ice[94] = 1;   // character screen
  ice[95] = 1;   // ANSI
  ice[105] = 1;  // iCE colours
  struct Case {
    const char* encoding;
    bool iceColours;
    std::string box;
    std::string bright;
    const char* log;
  } cases[] = {
      {"cp437", false, "\xda\xc4\xbf", "\x1b[5;41m", "encoding=cp437 cols=80 rows=25"},
      {"utf8", false, "\u250c\u2500\u2510", "\x1b[5;41m", "encoding=utf8 cols=80 rows=25"},
      {"utf8", true, "\u250c\u2500\u2510", "\x1b[101m", "encoding=utf8 cols=80 rows=25"},
      {"cp437", true, "\xda\xc4\xbf", "\x1b[?33h", "encoding=cp437 cols=80 rows=25"},
      // a CP437 client
      {"auto", false, "\xda\xc4\xbf", "\x1b[5;41m", "encoding=cp437 cols=80 rows=25"},
  };
  for (const auto& c : cases) {
    dirs.menus.write("ART.ANS", c.iceColours ? art + "\x1a" + ice : art);
    test::ServeProcess server(
        {"--open", "--menus", dirs.menus.path(), "--menu", "ART", "--encoding", c.encoding});
    test::TelnetClient caller(server.port());
    ASSERT_TRUE(caller.waitFor("Goodbye")) << "case " << c.encoding << ": " << server.log();
    EXPECT_NE(caller.data().find(c.box), std::string::npos) << "case " << c.encoding;
    EXPECT_NE(caller.data().find(c.bright), std::string::npos)
        << "case " << c.encoding << (c.iceColours ? " with iCE colours" : "");
    EXPECT_TRUE(server.waitForLog(std::string("event=terminal node=1 ") + c.log))
        << "case " << c.encoding << ": " << server.log();
  }
}

TEST(ServeTerminal, ASmallWindowIsToldAndMayGoOn) {
  LetterMenus menus;
  test::ServeProcess server(menus.args({"--no-first-highlight"}));
  const char* notice =
      "Your window is 70x20, the menu needs 40x25: make it larger, or press a "
      "key to go on.";
  {
    // A key goes on, whole: the Down arrow does not reach the menu.
    test::TelnetClient caller(server.port(), 70, 20);
    ASSERT_TRUE(caller.waitFor(notice)) << caller.data() << server.log();
    EXPECT_TRUE(server.waitForLog("event=terminal node=1 encoding=cp437 cols=70 rows=20"));
    EXPECT_EQ(caller.data().find("Bulletins"), std::string::npos);
    caller.send("\x1b[B");
    ASSERT_TRUE(caller.waitFor("Doors")) << caller.data();
    caller.waitQuiet();
    caller.close();
    const nlohmann::json screen = menus.dirs.waitForScreen(1);
    ASSERT_FALSE(screen.is_null()) << server.log();
    EXPECT_EQ(screen["screen"]["cols"], 70);
    EXPECT_EQ(screen["screen"]["rows"], 25);
    EXPECT_EQ(ServeMenus::RowAttrs(screen, 1, 1), "07");  // nothing highlighted
  }
  // The next caller is node 1 again once the first has gone.
  ASSERT_TRUE(server.waitForLog("event=disconnect node=1 reason=hangup", 20000)) << server.log();
  ASSERT_TRUE(server.waitForNodes(0));
  std::filesystem::remove(menus.dirs.screens.file("node-1.json"));
  {
    // A window made large enough goes on, and the screen takes its size.
    test::TelnetClient caller(server.port(), 70, 20);
    ASSERT_TRUE(caller.waitFor(notice)) << caller.data() << server.log();
    caller.resize(90, 30);
    ASSERT_TRUE(caller.waitFor("Doors")) << caller.data();
    caller.close();
    const nlohmann::json screen = menus.dirs.waitForScreen(1);
    ASSERT_FALSE(screen.is_null()) << server.log();
    EXPECT_EQ(screen["screen"]["cols"], 90);
    EXPECT_EQ(screen["screen"]["rows"], 30);
  }
}

// Regression: the window was compared with a screen of its own size, so a window narrower than
// the art got no notice and the art wrapped; the notice named the window's width as the need.
TEST(ServeTerminal, AWindowNarrowerThanTheArtIsToldWhatTheArtNeeds) {
  ServeMenus dirs;
  // Art 71 columns wide on the 80-column board: a box's top row and a row of options.
  const std::string top = "\x1b[2J\x1b[H\x1b[1;33;44m" + std::string(71, '=') + "\x1b[0m\r\n";
  dirs.menus.write("MAIN.ANS", top + " [F] Files  [M] Messages  [G] Goodbye\r\n");
  struct Case {
    const char* name;
    int cols, rows;
    const char* notice;  // empty: none
  } cases[] = {
      {"69 by 25", 69, 25, "Your window is 69x25, the menu needs 71x25"},
      {"60 by 25", 60, 25, "Your window is 60x25, the menu needs 71x25"},
      {"40 by 25", 40, 25, "Your window is 40x25, the menu needs 71x25"},
      {"70 by 20", 70, 20, "Your window is 70x20, the menu needs 71x25"},
      {"71 by 25", 71, 25, ""},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dirs.screens.file("node-1.json"));
    test::ServeProcess server({"--open", "--menus", dirs.menus.path(), "--menu", "MAIN",
                               "--dump-screens", dirs.screens.path()});
    test::TelnetClient caller(server.port(), c.cols, c.rows);
    if (*c.notice) {
      ASSERT_TRUE(caller.waitFor(c.notice)) << "case " << c.name << ": " << caller.data();
      EXPECT_EQ(caller.data().find("Messages"), std::string::npos) << "case " << c.name;
      caller.resize(80, 25);  // the window made larger: the menu, unwrapped
    }
    ASSERT_TRUE(caller.waitFor("Goodbye")) << "case " << c.name << ": " << caller.data();
    caller.waitQuiet();
    caller.close();
    const nlohmann::json screen = dirs.waitForScreen(1);
    ASSERT_FALSE(screen.is_null()) << "case " << c.name << ": " << server.log();
    EXPECT_EQ(screen["screen"]["cols"], *c.notice ? 80 : 71) << "case " << c.name;
    const std::string row1 = screen["screen"]["chars"][0], row2 = screen["screen"]["chars"][1];
    EXPECT_EQ(row1.substr(0, 71), std::string(71, '=')) << "case " << c.name;
    EXPECT_EQ(row2.substr(0, 10), " [F] Files") << "case " << c.name;  // nothing wrapped
  }
}

// A caller who goes on with a narrow window gets a screen as wide as the art; a key typed after
// the one that went on reaches the menu, and a resize draws the local screen in the new window.
TEST(ServeTerminal, GoingOnInANarrowWindowThenResizingRepaintsTheLocalScreen) {
  ServeMenus dirs;
  dirs.menus.write("MAIN.ANS", "\x1b[2J\x1b[H\x1b[1;37;44m" + std::string(71, '=') +
                                   "\x1b[0m\r\n Files Messages Goodbye\r\n");
  test::ServeProcess server({"--open", "--menus", dirs.menus.path(), "--menu", "MAIN",
                             "--dump-screens", dirs.screens.path()});
  test::TelnetClient caller(server.port(), 69, 25);
  ASSERT_TRUE(caller.waitFor("Your window is 69x25")) << caller.data();
  caller.send(" M");  // Space goes on; M chooses Messages
  ASSERT_TRUE(caller.waitFor("Selected: M")) << caller.data() << server.log();
  const size_t before = caller.data().size();
  caller.resize(80, 25);
  ASSERT_TRUE(caller.waitForAfter(before, "\x1b[2J")) << caller.data();
  caller.waitQuiet();
  caller.close();
  const nlohmann::json screen = dirs.waitForScreen(1);
  ASSERT_FALSE(screen.is_null()) << server.log();
  EXPECT_EQ(screen["screen"]["cols"], 71);
  const std::string row1 = screen["screen"]["chars"][0];
  EXPECT_EQ(row1, std::string(71, '='));
}

// Regression: an arrow key at the pause left "[B" for the next call, which selected B.
TEST(ServeTerminal, ThePauseTakesAWholeKeyAndTheHighlightRemembers) {
  LetterMenus menus;
  test::ServeProcess server(menus.args());
  test::TelnetClient caller(server.port());
  ASSERT_TRUE(caller.waitFor("Doors")) << server.log();
  caller.send("C");
  ASSERT_TRUE(caller.waitFor("Selected: C  Chat")) << caller.data();
  caller.send("\x1b[B");  // shows the menu again, with the highlight on Chat
  ASSERT_TRUE(WaitForCount(caller, "Doors", 2)) << caller.data();
  caller.waitQuiet();
  caller.send("\n");  // a lone LF is Enter: it takes the option highlighted
  ASSERT_TRUE(WaitForCount(caller, "Selected: ", 2)) << caller.data();
  EXPECT_EQ(caller.data().find("Selected: B"), std::string::npos) << caller.data();
  EXPECT_EQ(Count(caller.data(), "Selected: C  Chat"), 2u) << caller.data();
  caller.waitQuiet();
  // Ctrl-L at the pause draws the whole screen again, and the pause goes on.
  const size_t before = caller.data().size();
  caller.send("\x0c");
  ASSERT_TRUE(WaitForCount(caller, "Selected: C  Chat", 3)) << caller.data();
  const std::string repaint = caller.data().substr(before);
  EXPECT_NE(repaint.find("\x1b[2J"), std::string::npos) << repaint;
  EXPECT_NE(repaint.find("Doors"), std::string::npos) << repaint;
  EXPECT_NE(repaint.find("Selected: C  Chat"), std::string::npos) << repaint;
  caller.send("q");
  EXPECT_TRUE(caller.waitClosed()) << caller.data();
}

TEST(ServeTerminal, AWindowChangeRepaintsTheCallersScreen) {
  LetterMenus menus;
  test::ServeProcess server(menus.args({"--no-first-highlight"}));
  test::TelnetClient caller(server.port());
  ASSERT_TRUE(caller.waitFor("Doors")) << server.log();
  caller.send("\x1b[B");  // in the module's call: the highlight on Bulletins
  ASSERT_TRUE(caller.waitFor("44m")) << caller.data();
  caller.waitQuiet();
  const size_t before = caller.data().size();
  caller.resize(100, 30);
  ASSERT_TRUE(WaitForCount(caller, "Doors", 2)) << caller.data();
  caller.waitQuiet();
  const std::string repaint = caller.data().substr(before);
  EXPECT_NE(repaint.find("\x1b[2J"), std::string::npos) << repaint;
  EXPECT_NE(repaint.find("Doors"), std::string::npos) << repaint;
  EXPECT_NE(repaint.find("44m"), std::string::npos) << repaint;  // the highlight with it
  caller.send("\r");
  EXPECT_TRUE(caller.waitFor("Selected: B  Bulletins")) << caller.data();
}

// Ctrl-L while the menu waits draws the caller's screen whole; the module never sees it, so the
// highlight stays and no option is chosen.
TEST(ServeTerminal, CtrlLInTheMenuRepaintsTheCallersScreen) {
  LetterMenus menus;
  test::ServeProcess server(menus.args({"--no-first-highlight"}));
  test::TelnetClient caller(server.port());
  ASSERT_TRUE(caller.waitFor("Doors")) << server.log();
  caller.send("\x1b[B");  // the highlight on Bulletins
  ASSERT_TRUE(caller.waitFor("44m")) << caller.data();
  caller.waitQuiet();
  const size_t before = caller.data().size();
  caller.send("\x0c");
  ASSERT_TRUE(WaitForCount(caller, "Doors", 2)) << caller.data();
  caller.waitQuiet();
  const std::string repaint = caller.data().substr(before);
  EXPECT_NE(repaint.find("\x1b[2J"), std::string::npos) << repaint;
  EXPECT_NE(repaint.find("44m"), std::string::npos) << repaint;  // the highlight with it
  EXPECT_EQ(repaint.find("Selected: "), std::string::npos) << repaint;
  caller.send("\r");
  EXPECT_TRUE(caller.waitFor("Selected: B")) << caller.data();
}

TEST(ServeTerminal, TheDefaultCallerHasTheLeastPrivilege) {
  const auto help = test::RunLightbar({"serve", "--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* shown : {"--level UINT=0", "--access-flags TEXT=0", "--encoding", "=auto",
                            "--speed UINT=38400", "--name TEXT=Guest", "--max-nodes"})
    EXPECT_NE(help.out.find(shown), std::string::npos) << shown << "\n" << help.out;
  // An option for level 10 and up is not the default caller's.
  ServeMenus dirs;
  test::MenuFile menu;
  menu.options = {{"Sysop tools", 'S', 10}, {"Goodbye", 'G'}};
  dirs.menus.write("LEVELS.PBM", test::MenuFileBytes(menu));
  test::ServeProcess server({"--open", "--menus", dirs.menus.path(), "--menu", "LEVELS"});
  test::TelnetClient caller(server.port());
  ASSERT_TRUE(caller.waitFor("Goodbye")) << server.log();
  caller.send("S");
  caller.send("G");
  EXPECT_TRUE(caller.waitFor("Selected: G  Goodbye")) << caller.data();
  EXPECT_EQ(caller.data().find("Selected: S"), std::string::npos) << caller.data();
}

}  // namespace
