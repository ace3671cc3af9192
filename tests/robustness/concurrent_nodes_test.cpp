// Nodes loading a menu while the sysop's node writes its highlight file all the time. Every
// write is one whole record at a record boundary, so every load sees whole records, each either
// as it was or as the editor wrote it; and the nodes of `lightbar serve` all serve their callers.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "module/editor/record_store.h"
#include "module/frame/call_state.h"
#include "module/menu/menu_data.h"
#include "robustness/robust_call.h"
#include "support/fake_host.h"
#include "support/menu_files.h"
#include "telnet/serve_process.h"
#include "telnet/telnet_client.h"

namespace robustness {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kNodes = 20;

// Every block the writer writes, and each one it starts from, spans (n, 2) to (n + 5, 3).
std::string Records() {
  return test::HighlightFileBytes(
      {{'A', 0x10, 1, 2, 6, 3}, {'B', 0x20, 2, 2, 7, 3}, {'C', 0x30, 3, 2, 8, 3}});
}

// What a load may see of a record.
std::string CheckRecord(const lightbar::HighlightRecord& r) {
  if (r.hotkey != 0 && r.hotkey != 'A' && r.hotkey != 'B' && r.hotkey != 'C')
    return "hotkey " + std::to_string(r.hotkey);
  if (r.relative != 0 || (r.colour & 0x0F) != 0) return "relative or colour";
  if (r.col2 - r.col1 != 5 || r.row1 != 2 || r.row2 != 3)
    return "corners " + std::to_string(r.col1) + "," + std::to_string(r.row1) + " " +
           std::to_string(r.col2) + "," + std::to_string(r.row2);
  return {};
}

// The sysop's node: the module's record store, writing, recolouring and freeing records, until
// the file `stop` stands in the directory.
[[noreturn]] void Writer(const std::string& directory) {
  test::FakeHost host;
  host.setMenuDirectory(directory);
  const lightbar::LocalScreen screen = test::FakeHost::Screen();
  uint8_t colour = 0x10;
  const std::string stop = directory + "/stop";
  for (int n = 0; access(stop.c_str(), F_OK) != 0; ++n) {
    const auto hotkey = static_cast<uint8_t>('A' + n % 3);
    const int col = 1 + n % 60;
    lightbar::WriteBlockRecord(screen, hotkey, false, {}, {col, 2}, {col + 5, 3}, colour);
    lightbar::StepRecordColour(screen, {}, hotkey, lightbar::ColourStep::Up);
    if (n % 7 == 0) lightbar::DeleteBlockRecord(screen, {}, hotkey);
  }
  _exit(0);
}

// A node loading the menu again and again for `forMs` from its start; what it found goes to
// `report`.
[[noreturn]] void Reader(const std::string& directory, std::chrono::milliseconds forMs,
                         const std::string& report) {
  const auto until = Clock::now() + forMs;
  test::FakeHost host;
  host.setMenuDirectory(directory);
  std::string problem;
  int loads = 0;
  for (; Clock::now() < until && problem.empty(); ++loads) {
    lightbar::MenuHeader header;
    lightbar::MenuLoad load;
    const lightbar::HotkeyList list = lightbar::LoadMenuData(
        test::FakeHost::Screen(), lightbar::HighlightFileName(), header, load);
    // A block for an option whose record a delete freed may go to the end: the file grows.
    if (!load.highlightsLoaded || load.records.size() < 3) problem = "records missing";
    if (list != std::string("ABC?\r;\x1b")) problem = "hotkey list";
    for (const lightbar::HighlightRecord& r : load.records)
      if (problem.empty()) problem = CheckRecord(r);
  }
  if (std::FILE* out = std::fopen(report.c_str(), "w")) {
    std::fprintf(out, "%d %s", loads, problem.empty() ? "ok" : problem.c_str());
    std::fclose(out);
  }
  _exit(problem.empty() ? 0 : 1);
}

pid_t Fork(const std::function<void()>& child) {
  const pid_t pid = fork();
  if (pid == 0) child();
  return pid;
}

TEST(ConcurrentNodes, LoadsWhileTheEditorWritesSeeWholeRecords) {
  SmallMenu menu;
  menu.write("MAIN.GLM", Records());
  // The writer goes on until every node has loaded for its time, however late a loaded machine
  // starts it.
  const pid_t writer = Fork([&] { Writer(menu.path()); });
  std::vector<pid_t> readers;
  for (int i = 0; i < kNodes; ++i)
    readers.push_back(
        Fork([&, i] { Reader(menu.path(), 1500ms, menu.file("reader" + std::to_string(i))); }));
  for (int i = 0; i < kNodes; ++i) {
    int status = 0;
    waitpid(readers[static_cast<size_t>(i)], &status, 0);
    const std::string report = menu.read("reader" + std::to_string(i));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "node " << i << ": " << report;
    EXPECT_GT(std::stoi(report), 1) << "node " << i << " loaded only " << report;
  }
  menu.write("stop", "");
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string after = menu.read("MAIN.GLM");
  EXPECT_EQ(after.size() % 128, 0u);
  EXPECT_GE(after.size(), Records().size());
  EXPECT_NE(after, Records());
}

TEST(ConcurrentNodes, TwentyCallersAreServedWhileTheEditorWrites) {
  SmallMenu menu;
  menu.write("MAIN.GLM", Records());
  test::ServeProcess server(
      {"--open", "--menus", menu.path(), "--menu", "MAIN", "--max-nodes", "20"});
  const pid_t writer = Fork([&] { Writer(menu.path()); });
  std::vector<std::unique_ptr<test::TelnetClient>> callers;
  for (int i = 0; i < kNodes; ++i)
    callers.push_back(std::make_unique<test::TelnetClient>(server.port()));
  for (int i = 0; i < kNodes; ++i)
    EXPECT_TRUE(callers[static_cast<size_t>(i)]->waitFor("C) Gamma")) << "caller " << i;
  for (auto& caller : callers) caller->send("\x1b[B");
  for (int i = 0; i < kNodes; ++i) {
    test::TelnetClient& caller = *callers[static_cast<size_t>(i)];
    const size_t shown = caller.data().size();
    caller.waitQuiet(100);
    caller.send("\x1b[B");
    caller.waitQuiet(100);
    // A move to a block whose highlight looks like the text (a colour the writer stepped to the
    // text's own background) changes nothing on the screen and costs no bytes; a choice always
    // answers.
    if (caller.data().size() == shown) {
      caller.send("\r");
      caller.waitQuiet(200);
    }
    EXPECT_GT(caller.data().size(), shown) << "caller " << i << " got no answer";
  }
  for (auto& caller : callers) caller->close();
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  for (int node = 1; node <= kNodes; ++node)
    EXPECT_TRUE(
        server.waitForLog("event=disconnect node=" + std::to_string(node) + " reason=hangup"))
        << "node " << node << "\n"
        << server.log();
  EXPECT_EQ(server.log().find("reason=error"), std::string::npos) << server.log();
}

}  // namespace
}  // namespace robustness
