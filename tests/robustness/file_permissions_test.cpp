// A highlight file that the node cannot read, or cannot write. Permission bits do not bind
// root: run as root, the calls run as the user nobody (through setpriv); where that cannot be
// done, the cases are skipped with the reason.
//
// | case                      | behaviour                                                      |
// |---------------------------|----------------------------------------------------------------|
// | unreadable (mode 000)     | present but no record can be read: nothing is highlighted;     |
// |                           | the editor cannot open it and writes nothing                   |
// | read-only (mode 444)      | read as usual; every edit leaves it unchanged                  |
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "robustness/robust_call.h"
#include "support/needed_programs.h"
#include "support/run_program.h"

namespace robustness {
namespace {

constexpr char kSetpriv[] = "/usr/bin/setpriv";

// Runs `lightbar` as a user whom permission bits bind.
class Unprivileged {
 public:
  Unprivileged() {
    if (geteuid() != 0) return;
    if (access(kSetpriv, X_OK) != 0) {
      skip_ = "running as root, and there is no setpriv to run the calls as another user";
      return;
    }
    prefix_ = {"--reuid=65534", "--regid=65534", "--clear-groups", test::BuildPath("lightbar")};
    if (run({"--help"}).status != 0)
      skip_ = "running as root, and the user nobody cannot run " + test::BuildPath("lightbar");
  }
  const std::string& skip() const { return skip_; }

  test::ProgramResult run(std::vector<std::string> args) const {
    if (prefix_.empty()) return test::RunLightbar(args);
    std::vector<std::string> all = prefix_;
    all.insert(all.end(), args.begin(), args.end());
    return test::RunProgram(kSetpriv, all);
  }

 private:
  std::vector<std::string> prefix_;
  std::string skip_;
};

TEST(FilePermissions, HighlightFileThatCannotBeReadOrWritten) {
  const Unprivileged user;
  SKIP_OR_FAIL_IF_MISSING(user.skip());
  struct Case {
    const char* name;
    mode_t mode;
    const char* keys;
    const char* result;
  } cases[] = {
      {"unreadable, moving", 0000, "Down Enter", "\r"},
      {"unreadable, editing", 0000, "AltF Space Right Right Space PgDn F9 F10 Del Esc", "\r"},
      {"read-only, moving", 0444, "Down Enter", "A"},
      {"read-only, editing", 0444, "AltF Space Right Right Space PgDn F9 F10 Del Esc", "\r"},
      {"read-only, editing a new option", 0444, "AltF PgDn PgDn PgDn Space Down Space Esc", "\r"},
  };
  for (const Case& c : cases) {
    SmallMenu menu;
    std::filesystem::permissions(menu.dir.path(), std::filesystem::perms(0755));
    const std::string before = menu.read("MAIN.GLM");
    ASSERT_EQ(chmod(menu.file("MAIN.GLM").c_str(), c.mode), 0);
    const auto out = user.run({"call", "--menus", menu.path(), "--menu", "MAIN", "--keys", c.keys});
    ASSERT_EQ(out.status, 0) << "case " << c.name << ": " << out.err;
    const auto report = nlohmann::json::parse(out.out);
    EXPECT_EQ(report["ended"], "returned") << "case " << c.name;
    EXPECT_EQ(report["result"], c.result) << "case " << c.name;
    EXPECT_EQ(report["hooks"], 0) << "case " << c.name;
    EXPECT_EQ(menu.read("MAIN.GLM"), before) << "case " << c.name;
    struct stat info = {};
    ASSERT_EQ(stat(menu.file("MAIN.GLM").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, c.mode) << "case " << c.name;
    chmod(menu.file("MAIN.GLM").c_str(), 0644);
  }
}

}  // namespace
}  // namespace robustness
