/*
 * Checks how the board makes, keeps and refuses its SSH host key, using temporary state
 * directories. A first load has to create the key and a second has to return the same one; a key
 * file with wrong permissions or content, or one that is no regular file, has to raise
 * HostKeyError.
 */
#include "board/ssh/host_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

TEST(HostKey, MadeOnceOwnerOnlyAndTheSameOnEveryStart) {
  test::TempDir dir;
  // The test does not create these nested directories; the load has to do so.
  const fs::path state = fs::path(dir.path()) / "state" / "lightbar";
  const board::HostKey first = board::LoadOrCreateHostKey(state);
  EXPECT_TRUE(first.made);
  EXPECT_EQ(first.fingerprint.rfind("SHA256:", 0), 0u) << first.fingerprint;
  struct stat status = {};
  ASSERT_EQ(stat((state / board::kHostKeyFile).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(state.c_str(), &status), 0);
  // The mask 077 picks the group and other bits, so all of them must be clear.
  EXPECT_EQ(status.st_mode & 077, 0u) << "the state directory is the owner's alone";
  for (const auto& entry : fs::directory_iterator(state))
    EXPECT_EQ(entry.path().filename(), board::kHostKeyFile) << "nothing but the key is left";

  const board::HostKey second = board::LoadOrCreateHostKey(state);
  EXPECT_FALSE(second.made);
  EXPECT_EQ(second.privateKey, first.privateKey);
  EXPECT_EQ(second.fingerprint, first.fingerprint);
}

TEST(HostKey, RefusesKeysItCannotTrust) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: a key made by the board
    fs::perms mode;
    const char* why;
  };
  const Case cases[] = {
      {"readable by the group", nullptr,
       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, "chmod 600"},
      {"not a key", "hello\n", fs::perms::owner_read | fs::perms::owner_write, "not a readable"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const fs::path key = fs::path(dir.path()) / board::kHostKeyFile;
    if (c.text)
      dir.write(board::kHostKeyFile, c.text);
    else
      board::LoadOrCreateHostKey(dir.path());
    // Set after the file exists, so the mode does not depend on the umask or on how the key was
    // written.
    fs::permissions(key, c.mode);
    try {
      board::LoadOrCreateHostKey(dir.path());
      ADD_FAILURE() << "case " << c.name << ": accepted";
    } catch (const board::HostKeyError& error) {
      EXPECT_NE(std::string(error.what()).find(c.why), std::string::npos)
          << "case " << c.name << ": " << error.what();
    }
  }
}

// Regression: a FIFO under the key's name held the server before it listened.
TEST(HostKey, AFifoUnderItsNameIsNoKey) {
  test::TempDir dir;
  const fs::path key = fs::path(dir.path()) / board::kHostKeyFile;
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here. Mode 0600
  // keeps the permission check from being the reason for refusal.
  ASSERT_EQ(mkfifo(key.c_str(), 0600), 0);
  EXPECT_THROW(board::LoadOrCreateHostKey(dir.path()), board::HostKeyError);
}

}  // namespace
