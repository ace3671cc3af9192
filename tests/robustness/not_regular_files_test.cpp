// Regression: a FIFO under a menu file's name made open() wait for a writer, so every node (and
// `call`) hung on it; the tools hung on a FIFO too, and `glm check` on a link to /dev/zero read
// until it ran out of memory. A FIFO, a device or a directory is now no file for the host, and a
// one-line error for the tools.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "robustness/robust_call.h"
#include "support/run_program.h"
#include "telnet/serve_process.h"
#include "telnet/telnet_client.h"

namespace robustness {
namespace {

// build/lightbar under a time limit: a hang is status 124, not a stuck test.
test::ProgramResult RunBounded(std::vector<std::string> args) {
  args.insert(args.begin(), {"20", test::BuildPath("lightbar")});
  return test::RunProgram("/usr/bin/timeout", args);
}

TEST(NotRegularFiles, AFifoUnderAMenuFileNameIsNoFile) {
  for (const char* name : {"MAIN.PBM", "GLOBAL.PBM", "MAIN.GLM", "MAIN.ANS"}) {
    SmallMenu menu;
    std::filesystem::remove(menu.file(name));
    ASSERT_EQ(mkfifo(menu.file(name).c_str(), 0600), 0) << name;
    const auto result =
        RunBounded({"call", "--menus", menu.path(), "--menu", "MAIN", "--keys", "Down Enter"});
    EXPECT_EQ(result.status, 0) << name << ": " << result.err;
    EXPECT_NE(result.out.find("\"ended\""), std::string::npos) << name;
  }
}

TEST(NotRegularFiles, ServeCallersGetTheirMenuPastAFifo) {
  SmallMenu menu;
  std::filesystem::remove(menu.file("GLOBAL.PBM"));
  ASSERT_EQ(mkfifo(menu.file("GLOBAL.PBM").c_str(), 0600), 0);
  test::ServeProcess server({"--open", "--menus", menu.path(), "--menu", "MAIN"});
  for (int i = 0; i < 2; ++i) {
    test::TelnetClient caller(server.port());
    EXPECT_TRUE(caller.waitFor("C) Gamma")) << "caller " << i << "\n" << server.log();
  }
}

TEST(NotRegularFiles, ToolsRefuseWhatIsNoRegularFileAndWhatIsTooBig) {
  test::TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo.glm").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", dir.file("zero.glm").c_str()), 0);
  std::filesystem::create_directory(dir.file("folder.glm"));
  {
    FILE* big = std::fopen(dir.file("big.glm").c_str(), "wb");
    ASSERT_NE(big, nullptr);
    ASSERT_EQ(ftruncate(fileno(big), off_t{17} << 20), 0);  // sparse: no disk
    std::fclose(big);
  }
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"glm check, a FIFO", {"glm", "check", dir.file("fifo.glm")}, "not a regular file"},
      {"glm check, /dev/zero", {"glm", "check", dir.file("zero.glm")}, "not a regular file"},
      {"glm check, a folder", {"glm", "check", dir.file("folder.glm")}, "not a regular file"},
      {"glm check, 17 MiB", {"glm", "check", dir.file("big.glm")}, "larger than 16 MiB"},
      {"glm show, a FIFO", {"glm", "show", dir.file("fifo.glm")}, "not a regular file"},
      {"menu show, /dev/zero", {"menu", "show", dir.file("zero.glm")}, "not a regular file"},
  };
  for (const auto& c : cases) {
    const auto result = RunBounded(c.args);
    EXPECT_EQ(result.status, 1) << "case " << c.name << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos)
        << "case " << c.name << ": " << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << "case " << c.name;
  }
}

}  // namespace
}  // namespace robustness
