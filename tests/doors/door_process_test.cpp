// A door's process as the tests' own door program sees it: its session, its line (a pty or a
// socket) as its whole world, its window, and its end as a group with nothing left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "board/doors/door_process.h"
#include "board/doors/door_slots.h"
#include "doors/door_fixture.h"
#include "support/run_program.h"

namespace {

using board::DoorIo;
using board::DoorProcess;

board::DoorStart Start(const test::TempDir& temp, DoorIo io, std::vector<std::string> args) {
  return test::TestDoorStart(temp, io, args);
}

// What the door wrote until `needle` (and the rest of that read); fails after 10 s without it.
std::string ReadUntil(int fd, const std::string& needle) {
  std::string text;
  for (int i = 0; i < 1000 && text.find(needle) == std::string::npos; ++i) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) text.append(buffer, static_cast<size_t>(n));
    if (n == 0 || (n < 0 && errno == EIO)) break;  // the door's end of the line closed
  }
  EXPECT_NE(text.find(needle), std::string::npos) << "never came: " << needle << "; got " << text;
  return text;
}

void Type(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The value of "key=value" in a report line.
std::string Field(const std::string& line, const std::string& key) {
  const size_t at = line.find(" " + key + "=") != std::string::npos
                        ? line.find(" " + key + "=") + 1
                        : (line.rfind(key + "=", 0) == 0 ? 0 : std::string::npos);
  if (at == std::string::npos) return "";
  const size_t start = at + key.size() + 1;
  const size_t end = key == "env" ? line.find('\n', start) : line.find(' ', start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void WaitForExit(DoorProcess& door) {
  for (int i = 0; i < 1000 && !door.exited(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(door.exited());
}

bool Gone(pid_t pid) {
  return kill(pid, 0) != 0 && errno == ESRCH &&
         !std::filesystem::exists("/proc/" + std::to_string(pid));
}

TEST(DoorProcess, ItsLineIsItsWholeWorld) {
  struct Case {
    const char* name;
    DoorIo io;
    const char* tty;
    const char* fds;
    int handle;
  } cases[] = {
      {"stdio", DoorIo::Stdio, "1", "0,1,2", 0},
      {"socket", DoorIo::Socket, "0", "0,1,2,3", 3},
  };
  // A descriptor of the node that a careless start would hand on, and signals that the node
  // ignores and blocks, which a careless start would leave so for the door.
  const int leak = open("/dev/null", O_RDONLY);
  ASSERT_GE(leak, 0);
  const auto oldPipe = signal(SIGPIPE, SIG_IGN);
  sigset_t usr1, oldMask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigprocmask(SIG_BLOCK, &usr1, &oldMask);
  for (const Case& c : cases) {
    test::TempDir temp;
    board::DoorStart start = Start(temp, c.io, {"report"});
    start.cols = 100;
    start.rows = 30;
    auto door = DoorProcess::Start(start);
    const std::string report = ReadUntil(door->fd(), "\n");
    const std::string pid = std::to_string(door->pid());
    EXPECT_EQ(Field(report, "sid"), pid) << "case " << c.name << ": " << report;
    EXPECT_EQ(Field(report, "pid"), pid) << "case " << c.name;
    EXPECT_EQ(Field(report, "pgid"), pid) << "case " << c.name;
    EXPECT_EQ(Field(report, "tty"), c.tty) << "case " << c.name;
    if (c.io == DoorIo::Stdio) {
      EXPECT_EQ(Field(report, "cols"), "100") << "case " << c.name;
      EXPECT_EQ(Field(report, "rows"), "30") << "case " << c.name;
    }
    EXPECT_EQ(Field(report, "fds"), c.fds) << "case " << c.name;
    EXPECT_EQ(Field(report, "ignored"), "0000000000000000") << "case " << c.name;
    EXPECT_EQ(Field(report, "blocked"), "0000000000000000") << "case " << c.name;
    EXPECT_EQ(Field(report, "env"),
              "PATH=/usr/local/bin:/usr/bin:/bin|HOME=" + temp.path() + "|TERM=ansi|LANG=C")
        << "case " << c.name;
    EXPECT_EQ(door->handle(), c.handle) << "case " << c.name;
    Type(door->fd(), "x");
    WaitForExit(*door);
    EXPECT_EQ(door->end(std::chrono::milliseconds(1000)), 0) << "case " << c.name;
  }
  close(leak);
  signal(SIGPIPE, oldPipe);
  sigprocmask(SIG_SETMASK, &oldMask, nullptr);
}

// The door reads the drop file the node wrote, greets the caller by name, takes typed bytes
// as they are (a raw pty: no echo but its own, CR not turned into LF) and exits.
TEST(DoorProcess, GreetsAndEchoesInBothIoModes) {
  for (const DoorIo io : {DoorIo::Stdio, DoorIo::Socket}) {
    const char* name = test::IoName(io);
    test::TempDir temp;
    const auto path = test::Door32For(temp, io, "John Smith");
    board::DoorConfig config;
    config.command = {test::TestDoorPath(), "greet", "{dropfile}"};
    board::DoorRun run;
    run.dropFile = path.string();
    board::DoorStart start = Start(temp, io, {});
    start.arguments = board::DoorArguments(config, run);
    start.tty = board::DoorTty::Raw;
    auto door = DoorProcess::Start(start);
    std::string seen = ReadUntil(door->fd(), "Type a line: ");
    Type(door->fd(), "hi\r");
    seen += ReadUntil(door->fd(), "You said: hi\r\n");
    // Exactly the door's bytes: a pty that echoed or turned LF into CR LF would add some.
    EXPECT_EQ(seen, "Hello, John Smith! \xC9\xCD\xBB\xDB\r\nType a line: hi\r\nYou said: hi\r\n")
        << "case " << name;
    WaitForExit(*door);
    EXPECT_EQ(door->end(std::chrono::milliseconds(1000)), 0) << "case " << name;
  }
}

// A shell script's `read` on the default pty: the caller's CR ends the line, what is typed is
// echoed, and the script's bare LF reaches the caller as CR LF. On a raw pty the same script
// never sees its Enter.
TEST(DoorProcess, ALoginPtyServesAShellScriptsRead) {
  test::TempDir temp;
  board::DoorStart start = Start(temp, DoorIo::Stdio, {});
  start.tty = board::DoorTty::Login;
  start.arguments = {"/bin/sh", "-c", "printf 'Your name? '; read name; echo \"Hello, $name!\""};
  auto door = DoorProcess::Start(start);
  std::string seen = ReadUntil(door->fd(), "Your name? ");
  Type(door->fd(), "Ann\r");
  seen += ReadUntil(door->fd(), "Hello, Ann!\r\n");
  EXPECT_EQ(seen, "Your name? Ann\r\nHello, Ann!\r\n");
  WaitForExit(*door);
  EXPECT_EQ(door->end(std::chrono::milliseconds(1000)), 0);

  start.tty = board::DoorTty::Raw;
  auto raw = DoorProcess::Start(start);
  ReadUntil(raw->fd(), "Your name? ");
  Type(raw->fd(), "Ann\r");
  pollfd p = {raw->fd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 200), 0) << "a raw pty echoed, or ended the line at CR";
  EXPECT_FALSE(raw->exited());
  EXPECT_EQ(raw->end(std::chrono::milliseconds(1000)), 128 + SIGHUP);
}

TEST(DoorProcess, WindowChangesReachThePty) {
  test::TempDir temp;
  auto door = DoorProcess::Start(Start(temp, DoorIo::Stdio, {"winch"}));
  ReadUntil(door->fd(), "size 80x25\n");
  door->resize(132, 50);
  ReadUntil(door->fd(), "size 132x50\n");
  EXPECT_EQ(door->end(std::chrono::milliseconds(1000)), 128 + SIGHUP);
}

// Regression guard: a door that ignores TERM, and its child, do not outlive the call.
TEST(DoorProcess, EndsTheWholeGroupAndReapsIt) {
  DoorProcess::AdoptOrphans();
  for (const DoorIo io : {DoorIo::Stdio, DoorIo::Socket}) {
    test::TempDir temp;
    auto door = DoorProcess::Start(Start(temp, io, {"hang"}));
    const std::string ready = ReadUntil(door->fd(), "\n");
    const pid_t pid = std::stoi(Field(ready, "pid"));
    const pid_t child = std::stoi(Field(ready, "child"));
    EXPECT_EQ(pid, door->pid());
    EXPECT_FALSE(door->exited());
    EXPECT_EQ(door->end(std::chrono::milliseconds(100)), 128 + SIGKILL);
    EXPECT_TRUE(Gone(pid)) << "the door is left, or its zombie";
    EXPECT_TRUE(Gone(child)) << "the door's child is left, or its zombie";
  }
}

// A carrier drop: HUP first (a program that saves on it keeps its save), TERM after the grace,
// KILL after another.
TEST(DoorProcess, EndsWithHangUpThenTermThenKill) {
  test::TempDir temp;
  auto door = DoorProcess::Start(Start(temp, DoorIo::Stdio, {"signals", temp.file("got")}));
  ReadUntil(door->fd(), "ready\n");
  EXPECT_EQ(door->end(std::chrono::milliseconds(1000)), 128 + SIGKILL);
  EXPECT_EQ(temp.read("got"), "HUP\nTERM\n");
}

// A child that makes a session of its own and leaves a grandchild that ignores HUP and TERM,
// reparented to the node: ended with the door, in its cgroup and by the node's sweep alone.
TEST(DoorProcess, NothingItStartedOutlivesIt) {
  DoorProcess::AdoptOrphans();
  for (const bool cgroup : {true, false}) {
    const char* name = cgroup ? "cgroup" : "sweep";
    test::TempDir temp;
    board::DoorStart start = Start(temp, DoorIo::Stdio, {"escape"});
    start.cgroup = cgroup;
    auto door = DoorProcess::Start(start);
    if (cgroup && !door->cgroup()) {
      ADD_FAILURE() << "no cgroup of its own under " << board::OwnCgroup()
                    << " (cgroup v2 not there, or not this user's to write)";
      continue;
    }
    if (!cgroup) {
      EXPECT_EQ(door->cgroup(), nullptr);
    }
    const std::filesystem::path group = cgroup ? door->cgroup()->path() : "";
    const pid_t grandchild = std::stoi(Field(ReadUntil(door->fd(), "\n"), "grandchild"));
    EXPECT_NE(getsid(grandchild), getsid(door->pid())) << "case " << name;
    EXPECT_FALSE(Gone(grandchild)) << "case " << name;
    EXPECT_EQ(door->end(std::chrono::milliseconds(100)), 128 + SIGHUP) << "case " << name;
    EXPECT_TRUE(Gone(grandchild)) << "case " << name << ": the grandchild is left";
    if (cgroup) {
      EXPECT_FALSE(std::filesystem::exists(group)) << "the door's cgroup is left";
    }
  }
}

TEST(DoorProcess, WhatADoorLeavesBehindEndsWithIt) {
  DoorProcess::AdoptOrphans();
  test::TempDir temp;
  auto door = DoorProcess::Start(Start(temp, DoorIo::Stdio, {"linger"}));
  const pid_t child = std::stoi(Field(ReadUntil(door->fd(), "\n"), "child"));
  WaitForExit(*door);
  EXPECT_FALSE(Gone(child));
  EXPECT_EQ(door->end(std::chrono::milliseconds(1000)), 3);
  EXPECT_TRUE(Gone(child));
}

TEST(DoorProcess, AnEndedDoorsStatus) {
  test::TempDir temp;
  auto door = DoorProcess::Start(Start(temp, DoorIo::Socket, {"exit", "7"}));
  WaitForExit(*door);
  EXPECT_EQ(door->end(std::chrono::milliseconds(1000)), 7);
  EXPECT_EQ(door->end(std::chrono::milliseconds(1000)), 7);
}

TEST(DoorProcess, AProgramThatCannotStartIsReported) {
  test::TempDir temp;
  temp.write("plain", "not a program\n");
  struct Case {
    const char* name;
    board::DoorStart start;
  } cases[] = {
      {"not executable",
       [&] {
         board::DoorStart start = Start(temp, DoorIo::Stdio, {});
         start.arguments = {temp.file("plain")};
         return start;
       }()},
      {"a working directory that is missing",
       [&] {
         board::DoorStart start = Start(temp, DoorIo::Socket, {"exit", "0"});
         start.workingDir = temp.file("missing");
         return start;
       }()},
  };
  for (const Case& c : cases) {
    try {
      DoorProcess::Start(c.start);
      ADD_FAILURE() << "case " << c.name << ": started";
    } catch (const board::DoorStartError& error) {
      EXPECT_NE(std::string(error.what()).find("cannot start"), std::string::npos)
          << "case " << c.name << ": " << error.what();
    }
  }
}

TEST(DoorTimeLimit, TheShorterOfTheDoorsAndTheCallers) {
  struct Case {
    const char* name;
    int64_t doorLimitMs;
    int64_t callerMsLeft;
    int64_t waitMs;  // from the start (1000)
  } cases[] = {
      {"the door's", 1800000, 3600000, 1800000},
      {"the caller's", 1800000, 60000, 60000},
      {"the caller's, the door without one", 0, 60000, 60000},
      {"the door's, the call without one", 300000, -1, 300000},
      {"none", 0, -1, -1},
  };
  for (const Case& c : cases) {
    const board::DoorTimeLimit limit(1000, c.doorLimitMs, c.callerMsLeft);
    EXPECT_EQ(limit.waitMs(1000), c.waitMs) << "case " << c.name;
    if (c.waitMs < 0) {
      EXPECT_FALSE(limit.expired(INT64_MAX / 2)) << "case " << c.name;
      continue;
    }
    EXPECT_FALSE(limit.expired(1000 + c.waitMs - 1)) << "case " << c.name;
    EXPECT_TRUE(limit.expired(1000 + c.waitMs)) << "case " << c.name;
    EXPECT_EQ(limit.waitMs(1000 + c.waitMs + 5), 0) << "case " << c.name;
  }
}

TEST(DoorSlot, AtMostNodesAtOnce) {
  test::TempDir temp;
  auto first = board::DoorSlot::Take(temp.path(), "GREET", 2);
  auto second = board::DoorSlot::Take(temp.path(), "GREET", 2);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->number(), 1);
  EXPECT_EQ(second->number(), 2);
  EXPECT_FALSE(board::DoorSlot::Take(temp.path(), "GREET", 2));
  EXPECT_TRUE(board::DoorSlot::Take(temp.path(), "OTHER", 1)) << "another door's slots";
  first.reset();
  auto again = board::DoorSlot::Take(temp.path(), "GREET", 2);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->number(), 1);
  EXPECT_EQ(std::filesystem::status(temp.file("doors")).permissions(),
            std::filesystem::perms::owner_all);
}

// Another node process holds the slot; when it dies (however), the slot is free.
TEST(DoorSlot, HeldAcrossProcessesAndFreedByADeath) {
  test::TempDir temp;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t node = fork();
  ASSERT_GE(node, 0);
  if (node == 0) {
    auto slot = board::DoorSlot::Take(temp.path(), "GREET", 1);
    const char byte = slot ? 'y' : 'n';
    [[maybe_unused]] const ssize_t n = write(ready[1], &byte, 1);
    for (;;) pause();
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  EXPECT_EQ(byte, 'y');
  EXPECT_FALSE(board::DoorSlot::Take(temp.path(), "GREET", 1));
  kill(node, SIGKILL);
  waitpid(node, nullptr, 0);
  EXPECT_TRUE(board::DoorSlot::Take(temp.path(), "GREET", 1));
}

}  // namespace
