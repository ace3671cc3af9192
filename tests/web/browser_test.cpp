// `lightbar serve` in a real browser: headless Chromium loads the web page, and the caller moves
// the highlight and selects with the keyboard.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/needed_programs.h"
#include "support/npm_packages.h"
#include "support/run_program.h"
#include "telnet/serve_menus.h"
#include "telnet/serve_process.h"

namespace {

// The browser's driver: a script of tests/web/ beside its puppeteer-core, and the programs
// that run it.
struct BrowserDriver {
  std::string node;
  std::string chromium;
  std::string script;
};

BrowserDriver BrowserScript(const std::string& script) {
  return {test::FindProgram("node"), test::FindProgram("chromium"),
          test::NodeScriptFolder("web") + "/" + script};
}

// A user of the base logs in at the board's prompts in the browser, then uses the menu.
TEST(ServeWeb, ABrowserLogsInMovesTheHighlightAndSelects) {
  SKIP_OR_FAIL_IF_MISSING(test::MissingPrograms({{"chromium", "chromium"}}));
  SKIP_OR_FAIL_IF_MISSING(test::MissingForNodeScripts("web", {"puppeteer-core"}));
  const BrowserDriver driver = BrowserScript("browser_check.js");

  test::ServeMenus dirs;
  // The menu screen with box drawing, which a browser shows as its Unicode glyphs.
  dirs.menus.write("MAIN.ANS",
                   "\x1b[2J\x1b[H Node 1 files\r\n Messages\r\n Goodbye\r\n"
                   "\xc9\xcd\xcd\xbb \xb0\xb1\xb2\r\n");
  test::TempDir state;
  test::AddUser(state, "alice", "s3cret words");
  test::ServeProcess server({"--menus", dirs.menus.path(), "--menu", "MAIN", "--web-port", "0",
                             "--state", state.path(), "--no-first-highlight"});
  const uint16_t port = server.portOf("web");
  ASSERT_NE(port, 0) << server.log();
  test::TempDir profile;
  const auto run = test::RunProgram(
      driver.node, {driver.script, "http://127.0.0.1:" + std::to_string(port) + "/",
                    driver.chromium, profile.path(), "alice", "s3cret words"});
  ASSERT_EQ(run.status, 0) << run.err << server.log();
  const nlohmann::json result = nlohmann::json::parse(run.out);
  EXPECT_EQ(result["cols"], 80);
  EXPECT_EQ(result["rows"], 25);
  const auto& steps = result["steps"];
  ASSERT_EQ(steps.size(), 4u) << result.dump();
  const std::string first = steps[0]["text"];
  EXPECT_NE(first.find("Goodbye"), std::string::npos) << first;
  EXPECT_NE(first.find("╔══╗ ░▒▓"), std::string::npos) << "CP437 as its glyphs: " << first;
  EXPECT_EQ(steps[0]["highlighted"], nlohmann::json::array()) << result.dump();
  EXPECT_EQ(steps[1]["highlighted"], nlohmann::json::array({1})) << result.dump();
  EXPECT_EQ(steps[2]["highlighted"], nlohmann::json::array({2})) << result.dump();
  const std::string selected = steps[3]["text"];
  EXPECT_NE(selected.find("Selected: M"), std::string::npos) << selected;
  // A browser may open spare connections beside the page's and the socket's, so the caller's
  // node need not be node 1.
  EXPECT_NE(server.log().find("transport=web peer=127.0.0.1:"), std::string::npos) << server.log();
  const size_t login = server.log().find("event=login node=");
  ASSERT_NE(login, std::string::npos) << server.log();
  EXPECT_NE(server.log().find(" user=alice ", login), std::string::npos) << server.log();
  EXPECT_EQ(server.log().find("s3cret"), std::string::npos) << "no password in the log";
}

// A caller clicks an option in the browser: xterm.js reports the click, and the option under it
// is chosen as its hotkey would be. The first view has the bar on the first option, and the
// reports are stopped once the call has ended.
TEST(ServeWeb, AClickInTheBrowserChoosesTheOptionUnderIt) {
  SKIP_OR_FAIL_IF_MISSING(test::MissingPrograms({{"chromium", "chromium"}}));
  SKIP_OR_FAIL_IF_MISSING(test::MissingForNodeScripts("web", {"puppeteer-core"}));
  const BrowserDriver driver = BrowserScript("browser_click.js");

  test::ServeMenus dirs;  // F, M and G on rows 1 to 3, each block columns 1 to 20
  test::TempDir state;
  test::AddUser(state, "alice", "s3cret words");
  test::ServeProcess server(
      {"--menus", dirs.menus.path(), "--menu", "MAIN", "--web-port", "0", "--state", state.path()});
  const uint16_t port = server.portOf("web");
  ASSERT_NE(port, 0) << server.log();
  test::TempDir profile;
  const auto run = test::RunProgram(
      driver.node, {driver.script, "http://127.0.0.1:" + std::to_string(port) + "/",
                    driver.chromium, profile.path(), "alice", "s3cret words", "12", "2"});
  ASSERT_EQ(run.status, 0) << run.err << server.log();
  const nlohmann::json result = nlohmann::json::parse(run.out);
  EXPECT_EQ(result["first"]["highlighted"], nlohmann::json::array({1})) << result.dump();
  const std::string after = result["after"]["text"];
  EXPECT_NE(after.find("Selected: M  Messages"), std::string::npos) << after;
  EXPECT_EQ(result["modeAfter"], "none") << result.dump();
}

}  // namespace
