// The state directory is refused when anyone but this user may change it or what is in it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "board/state/state_check.h"
#include "support/run_program.h"

namespace {

// Each case builds a new state directory in which everything is private, then changes the mode or
// owner of one path, so a fault can come from that path alone.
TEST(StateDirectory, RefusedWhenAnotherMayWriteIt) {
  struct Case {
    const char* name;
    const char* path;  // under the state directory; "" the directory itself
    mode_t mode;       // 0: left as made
    bool otherOwner;
    const char* fault;  // empty: none
  } cases[] = {
      {"a private directory", "", 0700, false, ""},
      {"one others may read", "", 0755, false, ""},
      {"the directory writable by its group", "", 0770, false,
       "is writable by its group: chmod go-w"},
      {"a file writable by others", "users.db", 0666, false, "is writable by others: chmod go-w"},
      {"a node's directory writable by its group", "nodes/1", 0770, false,
       "nodes/1 is writable by its group"},
      {"a host key of another user", "ssh_host_ed25519_key", 0600, true, "is owned by user 65534"},
  };
  for (const Case& c : cases) {
    test::TempDir temp;
    const std::string state = temp.file("state");
    std::filesystem::create_directories(state + "/nodes/1");
    temp.write("state/users.db", "");
    temp.write("state/ssh_host_ed25519_key", "");
    const std::string path = *c.path ? state + "/" + c.path : state;
    // The modes are set outright because those left by creation depend on the umask: under 002 a
    // directory would be 0775, a fault of its own.
    for (const std::string& each : {state, state + "/nodes", state + "/nodes/1"})
      chmod(each.c_str(), 0700);
    for (const char* file : {"/users.db", "/ssh_host_ed25519_key"})
      chmod((state + file).c_str(), 0600);
    chmod(path.c_str(), c.mode);
    // Giving a file away normally takes root. GTEST_SKIP leaves the whole test, not just this
    // case, so the row with another owner stands last; rows placed after it would not run for an
    // ordinary user.
    if (c.otherOwner && chown(path.c_str(), 65534, 65534) != 0) {
      GTEST_SKIP() << "cannot give a file to another user here (not root)";
    }
    const auto fault = board::StateDirectoryFault(state);
    if (!*c.fault) {
      // The message after << is evaluated only when the check fails, which is when fault holds a
      // value to read.
      EXPECT_FALSE(fault) << "case " << c.name << ": " << *fault;
      continue;
    }
    ASSERT_TRUE(fault) << "case " << c.name;
    EXPECT_NE(fault->find(c.fault), std::string::npos) << "case " << c.name << ": " << *fault;
    // The full path must be named too, so that the message points at the entry to mend and not
    // just at the state directory.
    EXPECT_NE(fault->find(path), std::string::npos) << "case " << c.name << ": " << *fault;
  }
}

// serve says so in one line and does not start; a state directory not there yet is made.
TEST(StateDirectory, ServeRefusesOneOthersMayWrite) {
  test::TempDir temp;
  const std::string state = temp.file("state");
  std::filesystem::create_directory(state);
  // Set after creation, since the umask would normally take the write bits away. The group may
  // write as well, but the message expected below names only the others.
  chmod(state.c_str(), 0777);
  temp.write("MAIN.ANS", "Main menu\r\n");
  const auto run = test::RunLightbar({"serve", "--open", "--menus", temp.path(), "--menu", "MAIN",
                                      "--port", "0", "--state", state});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "lightbar serve: the state directory: " + state +
                         " is writable by others: chmod go-w '" + state + "'\n");
}

}  // namespace
