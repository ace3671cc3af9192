/*
 * Sets up the MAIN menu that the serve tests run, reads back the screen a node leaves, and holds
 * two shared steps: driving the highlight in a terminal pane and adding a user. The constructor
 * fills the menu folder, so a server can start on it at once; waitForScreen polls the other
 * folder, which the server must have been given for its dumps.
 */
#include "telnet/serve_menus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/menu_files.h"

namespace test {

ServeMenus::ServeMenus() {
  MenuFile menu;
  menu.options = {{"Node @<NODE>@ files", 'F'}, {"Messages", 'M'}, {"Goodbye", 'G'}};
  menus.write("MAIN.PBM", MenuFileBytes(menu));
  menus.write("MAIN.GLM",
              HighlightFileBytes(
                  {{'F', 0x1F, 1, 1, 20, 1}, {'M', 0x1F, 1, 2, 20, 2}, {'G', 0x1F, 1, 3, 20, 3}}));
}

nlohmann::json ServeMenus::waitForScreen(int node, int timeoutMs) const {
  const std::string name = screens.file("node-" + std::to_string(node) + ".json");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!std::filesystem::exists(name)) {
    if (std::chrono::steady_clock::now() > deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(name);
  return nlohmann::json::parse(in);
}

// Rows count from 1 and a cell takes two characters: row 2 with count 20 gives the first 40
// characters of attrs[1].
std::string ServeMenus::RowAttrs(const nlohmann::json& screen, int row, int count) {
  return screen["screen"]["attrs"][static_cast<size_t>(row - 1)].get<std::string>().substr(
      0, static_cast<size_t>(count) * 2);
}

void ExpectTheHighlightMovesAndSelects(TmuxPane& pane) {
  EXPECT_EQ(pane.capture(true).find("44m"), std::string::npos) << pane.capture(true);
  pane.keys("Down");
  EXPECT_TRUE(pane.waitForRow(1, "44m")) << pane.capture(true);
  pane.keys("Down");
  EXPECT_TRUE(pane.waitForRow(2, "44m")) << pane.capture(true);
  // Looked at once row 2 is lit, so a bar that grew instead of moving fails here.
  EXPECT_EQ(pane.row(1).find("44m"), std::string::npos) << pane.capture(true);
  pane.keys("Enter");
  EXPECT_TRUE(pane.waitFor("Selected: M  Messages")) << pane.capture();
}

void AddUser(const TempDir& state, const std::string& name, const std::string& password) {
  const auto added = RunProgram(BuildPath("lightbar"),
                                {"user", "add", name, "--password-stdin", "--state", state.path()},
                                password + "\n");
  // A failed ASSERT leaves only this function; the calling test goes on.
  ASSERT_EQ(added.status, 0) << added.err;
}

}  // namespace test
