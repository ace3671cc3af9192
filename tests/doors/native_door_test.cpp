// A native Linux door as sysops run one: Debian's console nethack, on a playground of the test's
// own, over telnet in tmux. On the default (login) pty its bare LFs reach the caller as CR LF;
// a hang-up mid-game is a carrier drop, so it saves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "support/needed_programs.h"
#include "support/run_program.h"
#include "support/tmux_pane.h"
#include "telnet/serve_process.h"

namespace {

namespace fs = std::filesystem;

constexpr char kNethack[] = "/usr/lib/games/nethack/nethack-console";

class NativeDoor : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_OR_FAIL_IF_MISSING(
        test::MissingPrograms({{"telnet", "inetutils-telnet"}, {"tmux", "tmux"}}));
    if (!fs::exists(kNethack)) SKIP_OR_FAIL_IF_MISSING(std::string("nethack (nethack-console)"));
    // The playground: its data files copied, its score files and save directory empty.
    const fs::path ground = game.file("playground");
    fs::create_directories(ground / "save");
    for (const char* name : {"nhdat", "symbols", "license"})
      fs::copy_file(fs::path("/usr/lib/games/nethack") / name, ground / name);
    for (const char* name : {"perm", "record", "logfile", "xlogfile"}) game.write(name, "");
    for (const char* name : {"perm", "record", "logfile", "xlogfile"})
      fs::rename(game.file(name), ground / name);
    game.write("nethackrc",
               "OPTIONS=!autopickup,!legacy,!news,!mail,time,role:Valkyrie,race:human,"
               "gender:female,align:neutral,pettype:none\n");
    // The sysop's wrapper: the door's environment is the node's minimal one.
    game.write("nethack.sh", "#!/bin/sh\n[ \"$1\" = -- ] && shift\nexec env NETHACKDIR='" +
                                 ground.string() + "' NETHACKOPTIONS='" + game.file("nethackrc") +
                                 "' " + kNethack + " -u \"$1\"\n");
    chmod(game.file("nethack.sh").c_str(), 0755);
    menus.write("MAIN.menu.json", R"({"prompt": "Choose: ", "items": [
        {"hotkey": "N", "text": "NetHack", "action": "door NETHACK"},
        {"hotkey": "G", "text": "Goodbye", "action": "goodbye"}]})");
    const auto made = test::RunLightbar(
        {"menu", "make", menus.file("MAIN.menu.json"), "-o", menus.file("MAIN.PBM")});
    ASSERT_EQ(made.status, 0) << made.err;
    const nlohmann::json doors = {
        {"doors",
         {{"NETHACK", {{"command", {game.file("nethack.sh"), "--", "{user}"}}, {"minutes", 5}}}}}};
    menus.write("doors.json", doors.dump());
    server = std::make_unique<test::ServeProcess>(std::vector<std::string>{
        "--open", "--name", "tester", "--menus", menus.path(), "--menu", "MAIN", "--state",
        state.path(), "--doors", menus.file("doors.json")});
  }

  std::unique_ptr<test::TmuxPane> call() {
    auto pane = std::make_unique<test::TmuxPane>(test::FindProgram("tmux"),
                                                 test::FindProgram("telnet") + " 127.0.0.1 " +
                                                     std::to_string(server->port()) + "; sleep 60");
    EXPECT_TRUE(pane->waitFor("Choose:")) << pane->capture() << server->log();
    return pane;
  }

  // Into the game: its first screen, where the welcome's --More-- stands at column 1 of the
  // next row (on a raw pty it stood after the welcome's end, a bare LF below it).
  void play(test::TmuxPane& pane) {
    pane.keys("N");
    ASSERT_TRUE(pane.waitFor("--More--", 10000)) << pane.capture() << server->log();
    const std::string screen = pane.capture();
    const size_t more = screen.find("--More--");
    ASSERT_TRUE(more == 0 || screen[more - 1] == '\n') << screen;
    EXPECT_NE(screen.find("welcome to NetHack!"), std::string::npos) << screen;
    pane.keys("Enter");
    ASSERT_TRUE(pane.waitFor("Dlvl:")) << pane.capture();
    // A few moves: a search, then a step each way.
    for (const char* key : {"s", "s", "h", "l"}) pane.keys(key);
    ASSERT_TRUE(pane.waitFor("T:")) << pane.capture();
  }

  std::vector<fs::path> saves() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(game.file("playground") + "/save"))
      found.push_back(entry.path());
    return found;
  }

  test::TempDir game;
  test::TempDir menus;
  test::TempDir state;
  std::unique_ptr<test::ServeProcess> server;
};

TEST_F(NativeDoor, NethackPlaysQuitsAndTheMenuComesBack) {
  auto pane = call();
  play(*pane);
  // The game throws away keys typed ahead at some of its messages (a random level decides
  // which), so the command is asked again: once as it is, then after an Esc that ends a prompt
  // the lost keys may have opened.
  bool asked = false;
  for (int i = 0; i < 4 && !asked; ++i) {
    if (i >= 2) pane->keys("Escape");
    pane->keys("#");
    pane->keys("quit");
    pane->keys("Enter");
    asked = pane->waitFor("Really quit?", 3000);
  }
  ASSERT_TRUE(asked) << pane->capture();
  pane->keys("y");
  // Its goodbye: the possessions not shown, then each --More-- to the end.
  ASSERT_TRUE(pane->waitFor("[ynq]")) << pane->capture();
  pane->keys("q");
  for (int i = 0; i < 12 && !pane->waitFor("Choose:", 1500); ++i) pane->keys("Enter");
  EXPECT_TRUE(pane->waitFor("Choose:")) << pane->capture() << server->log();
  EXPECT_TRUE(server->waitForLog("event=door node=1 door=NETHACK status=0")) << server->log();
  EXPECT_NE(server->log().find("end=exited"), std::string::npos) << server->log();
}

TEST_F(NativeDoor, AHangUpMidGameKeepsTheSave) {
  auto pane = call();
  play(*pane);
  EXPECT_TRUE(saves().empty());
  pane.reset();  // the caller's line drops
  EXPECT_TRUE(server->waitForLog("door=NETHACK", 10000)) << server->log();
  EXPECT_NE(server->log().find("end=hangup"), std::string::npos) << server->log();
  const std::vector<fs::path> saved = saves();
  ASSERT_EQ(saved.size(), 1u) << "no save after the hang-up";
  EXPECT_NE(saved[0].filename().string().find("tester"), std::string::npos) << saved[0];
  // A game that saved leaves no lock of its level files behind.
  for (const auto& entry : fs::directory_iterator(game.file("playground")))
    EXPECT_EQ(entry.path().filename().string().find("tester"), std::string::npos) << entry.path();
}

}  // namespace
