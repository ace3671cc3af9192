// The Debian package that scripts/package makes of this build, as a sysop meets it: lintian
// finds no fault in it; a tree with uncommitted changes is said and marked; apt-get installs
// it, and it installs over itself; the unit's own command lines, read from the installed unit
// with its settings file put in, serve the sample board to a telnet caller as the user
// lightbar; a removal keeps the settings and the state, and a purge leaves the machine as it
// was. The install is real, so that test runs as root only (as under CI), one at a time on a
// machine, and never where a lightbar package is installed already.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dist/replaced_once.h"
#include "dist/spawned_process.h"
#include "dist/unit_file.h"
#include "support/needed_programs.h"
#include "support/run_program.h"
#include "telnet/telnet_client.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUnit = "/lib/systemd/system/lightbar.service";
constexpr const char* kState = "/var/lib/lightbar";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the package building needs, named; empty when all is there.
std::string PackagingMissing() {
  return test::MissingPrograms({{"dpkg-deb", "dpkg"},
                                {"dpkg-shlibdeps", "dpkg-dev"},
                                {"dpkg-gencontrol", "dpkg-dev"},
                                {"strip", "binutils"},
                                {"git", "git"}});
}

// scripts/package of `source` (this tree by default) on this build, into `out`: the package's
// path, or empty with the script's output in `result`.
std::string BuildPackage(const test::TempDir& out, test::ProgramResult& result,
                         const std::string& source = LIGHTBAR_SOURCE_DIR) {
  result = test::RunProgram(source + "/scripts/package",
                            {"-o", out.path(), "--no-build", "--build-dir", LIGHTBAR_BUILD_DIR});
  if (result.status != 0) return {};
  std::string deb = result.out;
  while (!deb.empty() && deb.back() == '\n') deb.pop_back();
  return deb.substr(deb.rfind('\n') + 1);
}

// The version `lightbar --version` prints, "1.2.3".
std::string ProgramVersion(const std::string& program) {
  const test::ProgramResult printed = test::RunProgram(program, {"--version"});
  const std::string prefix = "lightbar ";
  if (printed.status != 0 || printed.out.rfind(prefix, 0) != 0) return "no version: " + printed.err;
  return printed.out.substr(prefix.size(), printed.out.find('\n') - prefix.size());
}

std::string Architecture() {
  std::string arch = test::RunProgram(test::FindProgram("dpkg"), {"--print-architecture"}).out;
  return arch.substr(0, arch.find('\n'));
}

TEST(Package, LintianFindsNoErrorOrWarning) {
  SKIP_OR_FAIL_IF_MISSING(PackagingMissing());
  SKIP_OR_FAIL_IF_MISSING(test::MissingPrograms({{"lintian", "lintian"}}));
  test::TempDir out;
  test::ProgramResult built;
  const std::string deb = BuildPackage(out, built);
  ASSERT_FALSE(deb.empty()) << built.out << built.err;
  const std::string version = ProgramVersion(test::BuildPath("lightbar"));
  const std::string name = fs::path(deb).filename().string();
  EXPECT_EQ(name.rfind("lightbar_" + version, 0), 0u) << name;
  EXPECT_EQ(name.substr(name.rfind('_')), "_" + Architecture() + ".deb") << name;
  const test::ProgramResult lint =
      test::RunProgram(test::FindProgram("lintian"), {"--fail-on", "error,warning", deb});
  EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
  std::cout << "lintian:\n" << lint.out;
}

// A copy of what scripts/package reads, as a git tree of its own: packaged as it was committed,
// then with a change.
TEST(Package, AnUncommittedChangeIsSaidAndMarksTheVersion) {
  SKIP_OR_FAIL_IF_MISSING(PackagingMissing());
  test::TempDir tree;
  for (const char* part : {"scripts/package", "dist", "samples/doors.json.in", "README.md"}) {
    fs::create_directories(fs::path(tree.file(part)).parent_path());
    fs::copy(test::SourcePath(part), tree.file(part), fs::copy_options::recursive);
  }
  const std::string git = test::FindProgram("git");
  const auto inTree = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"-C", tree.path(), "-c", "user.name=t", "-c", "user.email=t@t"});
    return test::RunProgram(git, args);
  };
  ASSERT_EQ(inTree({"init", "-q"}).status, 0);
  ASSERT_EQ(inTree({"add", "."}).status, 0);
  ASSERT_EQ(inTree({"commit", "-q", "-m", "packaged"}).status, 0);
  const std::string version = ProgramVersion(test::BuildPath("lightbar"));
  test::TempDir out;
  test::ProgramResult built;
  std::string deb = BuildPackage(out, built, tree.path());
  EXPECT_EQ(fs::path(deb).filename(), "lightbar_" + version + "_" + Architecture() + ".deb")
      << built.out << built.err;
  EXPECT_EQ(built.err.find("uncommitted"), std::string::npos) << built.err;

  std::ofstream(tree.file("dist/lightbar.1"), std::ios::app) << ".\\\" changed\n";
  deb = BuildPackage(out, built, tree.path());
  EXPECT_EQ(fs::path(deb).filename(), "lightbar_" + version + "+dirty_" + Architecture() + ".deb")
      << built.out << built.err;
  EXPECT_NE(built.err.find("the tree has uncommitted changes"), std::string::npos) << built.err;
  EXPECT_NE(built.err.find("dist/lightbar.1"), std::string::npos) << built.err;
}

// --- the package installed ------------------------------------------------------------------

// Every trace the package leaves on the machine, as one text.
std::string MachineTraces() {
  std::string traces;
  for (const char* database : {"passwd", "group"}) {
    const auto entry = test::RunProgram(test::FindProgram("getent"), {database, "lightbar"});
    traces += std::string(database) + ": " + entry.out + "\n";
  }
  for (const char* path :
       {"/usr/bin/lightbar", "/usr/lib/lightbar", "/usr/share/lightbar", "/usr/share/doc/lightbar",
        "/usr/share/man/man1/lightbar.1.gz", "/etc/lightbar", kState, kUnit,
        "/etc/systemd/system/multi-user.target.wants/lightbar.service",
        "/var/lib/systemd/deb-systemd-helper-enabled/lightbar.service.dsh-also"}) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(path, error))) traces += std::string(path) + " is there\n";
  }
  const auto status = test::RunProgram(test::FindProgram("dpkg-query"),
                                       {"-W", "-f=${db:Status-Abbrev}", "lightbar"});
  if (status.status == 0) traces += "dpkg: " + status.out + "\n";
  return traces;
}

// The one package test on this machine at a time (other work trees run theirs too).
class MachineLock {
 public:
  MachineLock() : fd_(open("/tmp/lightbar-package-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~MachineLock() {
    if (fd_ >= 0) close(fd_);
  }
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

 private:
  int fd_;
};

// However the test ends, the package goes.
struct PurgeAtEnd {
  ~PurgeAtEnd() {
    if (MachineTraces().find("dpkg: ") != std::string::npos)
      test::RunProgram(test::FindProgram("dpkg"), {"--purge", "lightbar"});
  }
};

test::ProgramResult Dpkg(const std::vector<std::string>& args) {
  std::vector<std::string> line = {"DEBIAN_FRONTEND=noninteractive", test::FindProgram("dpkg")};
  line.insert(line.end(), args.begin(), args.end());
  return test::RunProgram("/usr/bin/env", line);
}

// The service's environment as systemd gives it: its user's, the state directory's and the
// settings file's variables.
std::map<std::string, std::string> ServiceEnvironment(const test::UnitFile& unit,
                                                      const std::string& settings) {
  std::map<std::string, std::string> env = test::ReadEnvironmentFile(settings);
  const passwd* user = getpwnam(unit.last("User").c_str());
  env["PATH"] = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
  env["USER"] = env["LOGNAME"] = unit.last("User");
  env["HOME"] = user ? user->pw_dir : "/";
  env["SHELL"] = user ? user->pw_shell : "/usr/sbin/nologin";
  env["STATE_DIRECTORY"] = "/var/lib/" + unit.last("StateDirectory");
  return env;
}

test::SpawnOptions ServiceCommand(const test::UnitFile& unit, const std::string& line,
                                  const std::map<std::string, std::string>& env) {
  test::SpawnOptions options;
  options.argv = test::ExpandCommand(line, env);
  for (const auto& [name, value] : env) options.env.push_back(name + "=" + value);
  options.user = unit.last("User");
  options.umask = static_cast<mode_t>(std::stoul(unit.last("UMask"), nullptr, 8));
  return options;
}

void ExpectOwnedByTheService(const std::string& path, mode_t mode) {
  struct stat info = {};
  ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
  const passwd* user = getpwnam("lightbar");
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(info.st_uid, user->pw_uid) << path;
  EXPECT_EQ(info.st_mode & 07777, mode) << path;
}

// The installed unit's own command lines, as systemd would run them, serve the sample board.
void ServeTheSampleBoard() {
  const test::UnitFile unit = test::ReadUnit(ReadFile(kUnit));
  ASSERT_EQ(unit.last("User"), "lightbar");
  ASSERT_EQ(unit.last("EnvironmentFile"), "/etc/lightbar/lightbar.conf");
  std::map<std::string, std::string> env =
      ServiceEnvironment(unit, ReadFile(unit.last("EnvironmentFile")));
  EXPECT_EQ(env["LIGHTBAR_MENUS"], "/etc/lightbar/menus");
  // The sysop's edit of the settings, here: this machine alone, on ports that are free.
  std::string& options = env["LIGHTBAR_OPTIONS"];
  const std::pair<const char*, const char*> edits[] = {{"--listen 0.0.0.0", "--listen 127.0.0.1"},
                                                       {"--port 2323", "--port 0"},
                                                       {"--ssh-port 2222", "--ssh-port 0"},
                                                       {"--web-port 8023", "--web-port 0"}};
  for (const auto& [from, to] : edits) options = test::ReplacedOnce(options, from, to);

  const std::string condition = unit.last("ExecCondition");
  ASSERT_FALSE(condition.empty());
  const auto checked = test::RunSpawned(ServiceCommand(unit, condition, env));
  EXPECT_EQ(checked.status, 0) << checked.err;
  // Without a menu directory the service does not start, and its log says what to set.
  std::map<std::string, std::string> unset = env;
  unset.erase("LIGHTBAR_MENUS");
  const auto refused = test::RunSpawned(ServiceCommand(unit, condition, unset));
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("set LIGHTBAR_MENUS"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("/etc/lightbar/lightbar.conf"), std::string::npos) << refused.err;

  test::SpawnOptions start = ServiceCommand(unit, unit.last("ExecStart"), env);
  ASSERT_EQ(start.argv.at(0), "/usr/bin/lightbar");
  test::SpawnedProcess server(start);
  const int port = test::NumberInLog(server, "event=listening transport=telnet", " port=");
  ASSERT_GT(port, 0) << server.log();
  EXPECT_GT(test::NumberInLog(server, "event=listening transport=ssh", " port="), 0);
  EXPECT_GT(test::NumberInLog(server, "event=listening transport=web", " port="), 0);

  test::TelnetClient caller(static_cast<uint16_t>(port));
  const auto step = [&](const std::string& keys, const std::string& then) {
    const size_t before = caller.data().size();
    caller.send(keys);
    return caller.waitForAfter(before, then);
  };
  ASSERT_TRUE(caller.waitFor("Name: ")) << caller.data() << server.log();
  EXPECT_TRUE(step("Caller\r\n", "Password: ")) << caller.data();
  ASSERT_TRUE(step("caller-Pw-1\r\n", "Main menu")) << caller.data() << server.log();
  // The sample door of the doors file in /etc/lightbar, from /usr/lib/lightbar.
  EXPECT_TRUE(step("C", "Hello, Caller!")) << caller.data() << server.log();
  EXPECT_TRUE(step("hi\r", "The sysop will read: hi")) << caller.data();
  EXPECT_TRUE(step("x", "Main menu")) << caller.data();
  EXPECT_TRUE(step("G", "Thanks for calling. Goodbye!")) << caller.data();
  EXPECT_TRUE(caller.waitClosed()) << caller.data();
  EXPECT_TRUE(server.waitForLog("event=door node=1 door=CHAT status=0")) << server.log();
  EXPECT_EQ(server.stop(), 0) << server.log();
  ExpectOwnedByTheService(std::string(kState) + "/ssh_host_ed25519_key", 0600);
}

TEST(Package, InstallsServesTheSampleBoardAndPurgesToNothing) {
  SKIP_OR_FAIL_IF_MISSING(PackagingMissing());
  SKIP_OR_FAIL_IF_MISSING(
      test::MissingPrograms({{"apt-get", "apt"}, {"getent", "libc-bin"}, {"adduser", "adduser"}}));
  if (geteuid() != 0) {
    if (test::UnderCi()) GTEST_FAIL() << "under CI the package test runs as root";
    GTEST_SKIP() << "installs the package on this machine: root only";
  }
  const MachineLock lock;
  const std::string before = MachineTraces();
  if (before.find("dpkg: ") != std::string::npos) {
    if (test::UnderCi()) GTEST_FAIL() << "a lightbar package is installed already:\n" << before;
    GTEST_SKIP() << "a lightbar package is installed already; the test would replace it";
  }
  test::TempDir out;
  test::ProgramResult built;
  const std::string deb = BuildPackage(out, built);
  ASSERT_FALSE(deb.empty()) << built.out << built.err;
  const PurgeAtEnd purge;

  const test::ProgramResult installed = test::RunProgram(
      "/usr/bin/env",
      {"DEBIAN_FRONTEND=noninteractive", test::FindProgram("apt-get"), "install", "-y", "-q",
       "--no-install-recommends", "-o", "DPkg::Lock::Timeout=120", deb});
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  EXPECT_EQ(ProgramVersion("/usr/bin/lightbar"), ProgramVersion(test::BuildPath("lightbar")));
  const passwd* user = getpwnam("lightbar");
  ASSERT_NE(user, nullptr) << "the package makes the user lightbar";
  EXPECT_LT(user->pw_uid, 1000u) << "a system user";
  EXPECT_EQ(std::string(user->pw_dir), kState);
  ExpectOwnedByTheService(kState, 0700);
  const std::string conffiles =
      test::RunProgram(test::FindProgram("dpkg-query"), {"-W", "-f=${Conffiles}", "lightbar"}).out;
  for (const char* file :
       {"/etc/lightbar/lightbar.conf", "/etc/lightbar/doors.json", "/etc/lightbar/menus/MAIN.PBM"})
    EXPECT_NE(conffiles.find(std::string(" ") + file + " "), std::string::npos) << conffiles;
  EXPECT_TRUE(fs::exists("/usr/share/man/man1/lightbar.1.gz"));
  EXPECT_NE(ReadFile("/usr/share/doc/lightbar/copyright").find("The xterm.js authors"),
            std::string::npos);
  if (const std::string analyze = test::FindProgram("systemd-analyze"); !analyze.empty()) {
    // The unit's manual page is checked where man can look it up.
    const std::string man = test::FindProgram("man").empty() ? "--man=no" : "--man=yes";
    const auto verified = test::RunProgram(analyze, {"verify", man, kUnit});
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
  } else if (test::UnderCi()) {
    ADD_FAILURE() << "systemd-analyze (systemd) is needed under CI";
  }
  // Installed over itself, the scripts meet their own user and directory.
  const auto again = Dpkg({"--install", deb});
  EXPECT_EQ(again.status, 0) << again.out << again.err;

  test::SpawnOptions add;
  add.argv = {"/usr/bin/lightbar", "user", "add", "Caller", "--password-stdin", "--state", kState};
  add.user = "lightbar";
  const auto added = test::RunSpawned(add, "caller-Pw-1\n");
  ASSERT_EQ(added.status, 0) << added.err;
  ServeTheSampleBoard();

  // A removal keeps the settings, the state and the user, also when its script runs again.
  const auto removed = Dpkg({"--remove", "lightbar"});
  EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
  EXPECT_FALSE(fs::exists(fs::symlink_status("/usr/bin/lightbar")));
  const auto postrm = test::RunProgram("/var/lib/dpkg/info/lightbar.postrm", {"remove"});
  EXPECT_EQ(postrm.status, 0) << postrm.err;
  EXPECT_TRUE(fs::exists("/etc/lightbar/lightbar.conf"));
  EXPECT_TRUE(fs::exists(std::string(kState) + "/users.db"));
  EXPECT_NE(getpwnam("lightbar"), nullptr);

  const auto purged = Dpkg({"--purge", "lightbar"});
  EXPECT_EQ(purged.status, 0) << purged.out << purged.err;
  EXPECT_EQ(MachineTraces(), before);
}

}  // namespace
