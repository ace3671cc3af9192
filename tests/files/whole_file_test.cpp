// The one writer of whole files: the new file or the old one under the name, never part of one,
// and no temporary file left by a write that failed.
#include "board/files/whole_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using Stage = board::WholeFileError::Stage;

// The names in `dir`, sorted.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `body` in a child process and returns its wait status: for what changes the process
// (its file size limit, its user) or ends it.
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// In a child: 0 when the write throws at `stage` with `error`, 1 when it throws otherwise, 2
// when it does not throw.
int WriteFails(const fs::path& path, const std::string& bytes, Stage stage, int error) {
  try {
    board::WriteWholeFile(path, bytes, 0644);
  } catch (const board::WholeFileError& failure) {
    return failure.stage == stage && failure.error == error ? 0 : 1;
  }
  return 2;
}

mode_t ModeOf(const fs::path& path) {
  struct stat status = {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_mode;
}

TEST(WholeFile, WritesANewFileAndReplacesAnOldOneWithTheModeGiven) {
  test::TempDir dir;
  const fs::path path = fs::path(dir.path()) / "RESULT.JSON";
  const mode_t umaskWas = umask(022);
  board::WriteWholeFile(path, "first\n", 0600);
  EXPECT_EQ(dir.read("RESULT.JSON"), "first\n");
  EXPECT_EQ(ModeOf(path) & 07777, 0600u);
  board::WriteWholeFile(path, std::string(100000, 'x'), 0666);
  umask(umaskWas);
  EXPECT_EQ(dir.read("RESULT.JSON"), std::string(100000, 'x'));
  EXPECT_EQ(ModeOf(path) & 07777, 0644u) << "the mode less the umask";
  board::WriteWholeFile(path, "", 0600);
  EXPECT_EQ(dir.read("RESULT.JSON"), "");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"RESULT.JSON"});
}

TEST(WholeFile, ALinkUnderTheNameIsReplacedNeverFollowedAndAFifoNeverOpened) {
  test::TempDir dir;
  dir.write("elsewhere", "keep");
  const fs::path path = fs::path(dir.path()) / "KEY";
  fs::create_symlink(dir.file("elsewhere"), path);
  // A FIFO where this process's temporary file goes: opened, it would hold the writer.
  const fs::path leftover = path.string() + ".part-" + std::to_string(getpid());
  ASSERT_EQ(mkfifo(leftover.c_str(), 0600), 0);
  board::WriteWholeFile(path, "new", 0600);
  EXPECT_TRUE(S_ISREG(ModeOf(path)));
  EXPECT_EQ(dir.read("KEY"), "new");
  EXPECT_EQ(dir.read("elsewhere"), "keep");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"KEY", "elsewhere"}));
}

TEST(WholeFile, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  test::TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const fs::path old = fs::path(dir.path()) / "OLD";
  dir.write("OLD", "old bytes");
  fs::create_directory(dir.file("locked"));
  ASSERT_EQ(chmod(dir.file("locked").c_str(), 0555), 0);
  fs::create_directory(dir.file("SUBDIR"));
  struct Case {
    const char* name;
    fs::path path;
    Stage stage;
    int error;
    std::function<void()> setUp;  // in the child, before the write
  } cases[] = {
      {"no such directory", fs::path(dir.path()) / "none" / "F", Stage::Create, ENOENT, {}},
      {"a directory not writable", fs::path(dir.file("locked")) / "F", Stage::Create, EACCES,
       [] {
         // Permission bits do not bind root: the write is the user nobody's.
         if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
       }},
      {"a directory under the name", dir.file("SUBDIR"), Stage::Rename, EISDIR, {}},
      {"the disk full in the middle", old, Stage::Write, EFBIG,
       [] {
         // A file size limit under the new file's size: the write fails part-way.
         signal(SIGXFSZ, SIG_IGN);
         const rlimit limit = {4096, 4096};
         setrlimit(RLIMIT_FSIZE, &limit);
       }},
  };
  for (const Case& c : cases) {
    const int status = InChild([&] {
      if (c.setUp) c.setUp();
      return WriteFails(c.path, std::string(10000, 'n'), c.stage, c.error);
    });
    ASSERT_TRUE(WIFEXITED(status)) << "case " << c.name;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "case " << c.name << " (1: another failure, 2: none)";
    EXPECT_EQ(dir.read("OLD"), "old bytes") << "case " << c.name;
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"OLD", "SUBDIR", "locked"}))
        << "case " << c.name;
    EXPECT_TRUE(Names(dir.file("locked")).empty()) << "case " << c.name;
    EXPECT_TRUE(Names(dir.file("SUBDIR")).empty()) << "case " << c.name;
  }
}

TEST(WholeFile, AWriterThatDiesInTheMiddleLeavesTheOldFileWhole) {
  test::TempDir dir;
  const fs::path path = fs::path(dir.path()) / "DOOR32.SYS";
  dir.write("DOOR32.SYS", "old bytes");
  // The file size limit's signal ends the writer part-way through its write.
  const int status = InChild([&] {
    const rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    board::WriteWholeFile(path, std::string(10000, 'n'), 0600);
    return 0;
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(dir.read("DOOR32.SYS"), "old bytes");
  // What the dead writer left has a name of its own, and the next write is whole.
  board::WriteWholeFile(path, "new bytes", 0600);
  EXPECT_EQ(dir.read("DOOR32.SYS"), "new bytes");
  for (const std::string& name : Names(dir.path()))
    EXPECT_TRUE(name == "DOOR32.SYS" || name.rfind("DOOR32.SYS.part-", 0) == 0) << name;
}

TEST(WholeFile, TheErrorNamesWhatFailedAndWhere) {
  const board::WholeFileError error(Stage::Create, ENOENT, "/nowhere/F.part-1");
  EXPECT_STREQ(error.what(), "cannot create /nowhere/F.part-1: No such file or directory");
  const board::WholeFileError rename(Stage::Rename, EISDIR, "/d/F");
  EXPECT_STREQ(rename.what(), "cannot rename to /d/F: Is a directory");
}

}  // namespace
