// The host's menu display when the menu's screen file or menu file is a directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "robustness/robust_call.h"
#include "support/run_program.h"
#include "telnet/serve_process.h"
#include "telnet/telnet_client.h"

namespace robustness {
namespace {

// Regression: a NAME.ANS or NAME.PBM that is a directory ended the host with an uncaught
// std::ios_base::failure (exit status 134) while it read the file for the menu display.
TEST(MenuDisplay, FileThatIsADirectoryIsShownAsMissing) {
  struct Case {
    const char* name;
    const char* directory;
    const char* keys;
    const char* result;
  } cases[] = {
      {"screen file", "MAIN.ANS", "Down Enter", "A"},
      {"menu file", "MAIN.PBM", "Enter", "\r"},
  };
  for (const Case& c : cases) {
    SmallMenu menu;
    std::filesystem::remove(menu.file(c.directory));
    std::filesystem::create_directory(menu.file(c.directory));
    const auto out =
        test::RunLightbar({"call", "--menus", menu.path(), "--menu", "MAIN", "--keys", c.keys});
    ASSERT_EQ(out.status, 0) << "case " << c.name << ": " << out.err;
    const auto report = nlohmann::json::parse(out.out);
    EXPECT_EQ(report["ended"], "returned") << "case " << c.name;
    EXPECT_EQ(report["result"], c.result) << "case " << c.name;
  }
}

// Regression: a GLOBAL.PBM that is a directory ended the node with an uncaught
// std::ios_base::failure when the host looked up the text of the choice (here ";", which no
// option has) to show it after the call.
TEST(MenuDisplay, GlobalMenuThatIsADirectoryDoesNotEndTheNode) {
  SmallMenu menu;
  std::filesystem::remove(menu.file("GLOBAL.PBM"));
  std::filesystem::create_directory(menu.file("GLOBAL.PBM"));
  test::ServeProcess server({"--open", "--menus", menu.path(), "--menu", "MAIN"});
  {
    test::TelnetClient caller(server.port());
    ASSERT_TRUE(caller.waitFor("C) Gamma")) << server.log();
    caller.send(";");
    caller.waitQuiet(200);
    EXPECT_FALSE(caller.closedByServer()) << server.log();
    caller.close();
  }
  EXPECT_TRUE(server.waitForLog("event=disconnect node=1 reason=hangup")) << server.log();
}

}  // namespace
}  // namespace robustness
