// What the caller's terminal shows equals the node's local screen: the bytes a telnet client
// received, drawn by an independent emulator (xterm.js, run by node), against the video memory
// of the node.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "support/menu_files.h"
#include "support/needed_programs.h"
#include "support/npm_packages.h"
#include "support/run_program.h"
#include "telnet/serve_menus.h"
#include "telnet/serve_process.h"
#include "telnet/telnet_client.h"
#include "telnet/xterm_emulator.h"

namespace {

namespace fs = std::filesystem;

// A screen file with colours, bright backgrounds, box drawing and the CP437 byte 0xFF, which the
// telnet layer must double.
std::string ScreenFile() {
  std::string ans = "\x1b[2J\x1b[H\x1b[1;33;44m\xc9";
  ans += std::string(38, '\xcd') + "\xbb\x1b[0m\r\n";
  ans += "\x1b[36m F \x1b[1;37mFiles\xff\xff\xb0\xb1\xb2\x1b[0m\r\n";
  ans += " M \x1b[32mMessages\x1b[0m\r\n";
  ans += " G Goodbye\r\n";
  ans += "\x1b[5;41mbright background\x1b[0m \x1b[7mreversed\x1b[0m\r\n";
  ans += "\x1b[10;60H\x1b[35m*\x1b[s\x1b[12;1Hsaved\x1b[u!";
  return ans;
}

TEST(ServeScreen, TheCallersTerminalShowsTheLocalScreen) {
  SKIP_OR_FAIL_IF_MISSING(test::MissingForNodeScripts("xterm", {"@xterm/headless"}));

  test::ServeMenus dirs;
  dirs.menus.write("MAIN.ANS", ScreenFile());
  dirs.menus.write("MAIN.GLM", test::HighlightFileBytes({{'F', 0x30, 2, 2, 20, 2},
                                                         {'M', 0x30, 2, 3, 20, 3},
                                                         {'G', 0x50, 2, 4, 20, 4}}));
  test::ServeProcess server({"--open", "--menus", dirs.menus.path(), "--menu", "MAIN",
                             "--dump-screens", dirs.screens.path()});
  struct Case {
    const char* name;
    int cols;
    int rows;
    const char* keys;
  } cases[] = {
      {"80 by 25, the highlight moved", 80, 25, "\x1b[B"},
      {"100 by 30, moved twice and back", 100, 30, "\x1b[B\x1b[B\x1b[A"},
      {"61 by 25, as wide as the art, the menu only", 61, 25, ""},
      // Typed ahead: the steps painted over are left out, and the call ends with the choice shown.
      {"80 by 25, moves, a choice and the quit at once", 80, 25, "\x1b[B\x1b[B\x1b[BMQ"},
  };
  for (const auto& c : cases) {
    fs::remove(dirs.screens.file("node-1.json"));
    test::TelnetClient caller(server.port(), c.cols, c.rows);
    ASSERT_TRUE(caller.waitFor("Goodbye")) << "case " << c.name << ": " << caller.data();
    caller.send(c.keys);
    caller.waitQuiet();
    caller.close();
    const nlohmann::json local = dirs.waitForScreen(1);
    ASSERT_FALSE(local.is_null()) << "case " << c.name << ": " << server.log();
    EXPECT_EQ(local["screen"]["cols"], c.cols) << "case " << c.name;
    EXPECT_EQ(local["screen"]["rows"], c.rows) << "case " << c.name;

    const auto compared = test::CompareOnTheEmulator(caller.data(), local);
    EXPECT_EQ(compared.status, 0) << "case " << c.name << ":\n" << compared.out << compared.err;
    EXPECT_EQ(compared.out, "same\n") << "case " << c.name;
  }
}

// A UTF-8 terminal that answers the probe itself: the node finds it and sends glyphs, and the
// bright background as its own colours; what it shows is the local screen.
TEST(ServeScreen, AUtf8TerminalShowsTheLocalScreen) {
  SKIP_OR_FAIL_IF_MISSING(test::MissingForNodeScripts("xterm", {"@xterm/headless"}));
  const std::string node = test::FindProgram("node");
  const std::string caller = test::NodeScriptFolder("xterm") + "/utf8_caller.js";

  test::ServeMenus dirs;
  dirs.menus.write("MAIN.ANS", ScreenFile());
  dirs.menus.write("MAIN.GLM", test::HighlightFileBytes({{'F', 0x30, 2, 2, 20, 2},
                                                         {'M', 0x30, 2, 3, 20, 3},
                                                         {'G', 0xC0, 2, 4, 20, 4}}));
  struct Case {
    const char* name;
    int cols;
    int rows;
    const char* keysHex;
  } cases[] = {
      {"80 by 25, the highlight moved", 80, 25, "1b5b42"},
      {"100 by 30, a bright background highlight", 100, 30, "1b5b421b5b421b5b42"},
  };
  for (const auto& c : cases) {
    fs::remove(dirs.screens.file("node-1.json"));
    // A server of its own for each case: its one caller is node 1.
    test::ServeProcess server({"--open", "--menus", dirs.menus.path(), "--menu", "MAIN",
                               "--dump-screens", dirs.screens.path()});
    const auto run = test::RunProgram(
        node, {caller, std::to_string(server.port()), std::to_string(c.cols),
               std::to_string(c.rows), c.keysHex, dirs.screens.file("node-1.json"), "reversed"});
    EXPECT_EQ(run.status, 0) << "case " << c.name << ":\n" << run.out << run.err << server.log();
    EXPECT_EQ(run.out, "same\n") << "case " << c.name;
    EXPECT_TRUE(server.waitForLog("encoding=utf8 cols=" + std::to_string(c.cols) +
                                  " rows=" + std::to_string(c.rows)))
        << "case " << c.name << ": " << server.log();
  }
}

}  // namespace
