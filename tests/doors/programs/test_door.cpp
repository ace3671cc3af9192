// A door program of the tests' own. Its first argument says what it does:
//   greet DROPFILE [key]  reads the drop file (DOOR32.SYS: a socket door uses its handle), greets
//   the
//                    user by name with a few CP437 glyphs, echoes a line and says it back; exits 0
//   report           writes its session, group, controlling tty, window, open descriptors, the
//                    signals it ignores and blocks, and its environment, one line, then waits for a
//                    byte or the line's end
//   winch            writes its window size at start and on every window change
//   hang             ignores HUP and TERM, starts a child that ignores them too, says both
//                    numbers, waits
//   escape           starts a child that makes a session of its own and leaves a grandchild
//                    there (ignoring HUP and TERM, its parent gone), says its number, waits
//   signals FILE     writes each HUP and TERM it gets to FILE as it comes (and ignores it),
//                    says "ready", waits
//   linger           starts a child that stays behind, says its number, and exits 3
//   split            after half a second, writes a colour sequence in two writes 50 ms apart,
//                    then waits for a byte
//   drop DROPFILE    writes the names in its working directory ("files=A,B"), then the drop
//                    file's lines ("lines=1|2|..."), and waits for a byte (on the socket at
//                    descriptor 3 where there is one)
//   exit N           exits with status N
// It reads its drop file on its own, apart from the board's reader, so that a test checks the
// written file against the format, not against the same code.
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

int out = 1;
int in = 0;

void Say(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(out, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::vector<std::string> ReadLines(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// With `thenKey`, waits for a key after the answer.
int Greet(const char* path, bool thenKey) {
  const std::vector<std::string> lines = ReadLines(path);
  std::string name;
  if (!lines.empty() && lines[0].rfind("COM", 0) == 0 && lines.size() >= 52) {
    name = lines[9];  // DOOR.SYS: the user's full name
  } else if (lines.size() >= 13 && lines[3].rfind("COM", 0) == 0) {
    name = lines[6] + (lines[7].empty() ? "" : " " + lines[7]);  // DORINFO1.DEF
  } else if (lines.size() >= 11) {
    name = lines[5];  // DOOR32.SYS
    in = out = lines[0] == "2" ? std::atoi(lines[1].c_str()) : 0;
    if (lines[0] != "2") out = 1;
  } else {
    Say("no drop file\r\n");
    return 2;
  }
  // Box-drawing corners and a full block, in CP437.
  Say("Hello, " + name + "! \xC9\xCD\xBB\xDB\r\nType a line: ");
  std::string typed;
  for (;;) {
    char c = 0;
    const ssize_t n = read(in, &c, 1);
    if (n <= 0) return 1;
    if (c == '\r' || c == '\n') break;
    typed += c;
    Say(std::string(1, c));
  }
  Say("\r\nYou said: " + typed + "\r\n");
  if (!thenKey) return 0;
  // The answer stays on the screen until the caller has seen it: a key that is no line end.
  Say("Press a key");
  for (char c = 0; c == 0 || c == '\r' || c == '\n';)
    if (read(in, &c, 1) <= 0) return 1;
  return 0;
}

int Report() {
  std::string fds;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(dir)) continue;
      fds += std::string(fds.empty() ? "" : ",") + entry->d_name;
    }
    closedir(dir);
  }
  winsize size = {};
  const bool tty = ioctl(0, TIOCGWINSZ, &size) == 0;
  // The signals it ignores and blocks, as the kernel says (hexadecimal masks).
  std::string ignored = "?", blocked = "?";
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigIgn:\t", 0) == 0) ignored = line.substr(8);
    if (line.rfind("SigBlk:\t", 0) == 0) blocked = line.substr(8);
  }
  std::string env;
  for (char** e = environ; *e; ++e) env += std::string(env.empty() ? "" : "|") + *e;
  char line[512];
  std::snprintf(line, sizeof line,
                "sid=%d pid=%d pgid=%d tty=%d cols=%d rows=%d fds=%s ignored=%s blocked=%s env=",
                static_cast<int>(getsid(0)), static_cast<int>(getpid()),
                static_cast<int>(getpgrp()), tty ? 1 : 0, size.ws_col, size.ws_row, fds.c_str(),
                ignored.c_str(), blocked.c_str());
  Say(line + env + "\n");
  char c = 0;
  [[maybe_unused]] const ssize_t n = read(in, &c, 1);
  return 0;
}

volatile sig_atomic_t windowChanged = 0;

int Winch() {
  signal(SIGWINCH, [](int) { windowChanged = 1; });
  // SIGWINCH blocked but in sigsuspend, so that none comes between the check and the wait.
  sigset_t winch, old;
  sigemptyset(&winch);
  sigaddset(&winch, SIGWINCH);
  sigprocmask(SIG_BLOCK, &winch, &old);
  for (;;) {
    winsize size = {};
    ioctl(0, TIOCGWINSZ, &size);
    Say("size " + std::to_string(size.ws_col) + "x" + std::to_string(size.ws_row) + "\n");
    while (!windowChanged) sigsuspend(&old);
    windowChanged = 0;
  }
}

int Hang() {
  signal(SIGHUP, SIG_IGN);
  signal(SIGTERM, SIG_IGN);
  const pid_t child = fork();
  if (child == 0) {
    for (;;) pause();
  }
  Say("ready pid=" + std::to_string(getpid()) + " child=" + std::to_string(child) + "\n");
  for (;;) pause();
}

int Escape() {
  int report[2];
  if (pipe(report) != 0) return 1;
  if (fork() == 0) {
    setsid();
    signal(SIGHUP, SIG_IGN);
    signal(SIGTERM, SIG_IGN);
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      close(report[1]);
      for (;;) pause();
    }
    const std::string number = std::to_string(grandchild) + "\n";
    [[maybe_unused]] const ssize_t n = write(report[1], number.data(), number.size());
    _exit(0);
  }
  close(report[1]);
  char buffer[32] = {};
  [[maybe_unused]] const ssize_t n = read(report[0], buffer, sizeof buffer - 1);
  Say("ready grandchild=" + std::string(buffer));
  for (;;) pause();
}

int signalsFile = -1;

int Signals(const char* path) {
  signalsFile = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
  const auto note = [](int number) {
    const char* name = number == SIGHUP ? "HUP\n" : "TERM\n";
    [[maybe_unused]] const ssize_t n = write(signalsFile, name, std::strlen(name));
  };
  signal(SIGHUP, note);
  signal(SIGTERM, note);
  Say("ready\n");
  for (;;) pause();
}

int Split() {
  usleep(500000);
  Say("\x1b[3");
  usleep(50000);
  Say("1mRED\x1b[0m done\r\n");
  char c = 0;
  [[maybe_unused]] const ssize_t n = read(in, &c, 1);
  return 0;
}

int Drop(const char* path) {
  // A socket door has its line at descriptor 3.
  if (fcntl(3, F_GETFD) >= 0) in = out = 3;
  std::vector<std::string> names;
  if (DIR* dir = opendir(".")) {
    while (const dirent* entry = readdir(dir))
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        names.push_back(entry->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  std::string text = "files=";
  for (size_t i = 0; i < names.size(); ++i) text += (i ? "," : "") + names[i];
  text += " lines=";
  const std::vector<std::string> lines = ReadLines(path);
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "|" : "") + lines[i];
  Say(text + " end\r\n");
  char byte = 0;
  [[maybe_unused]] const ssize_t n = read(in, &byte, 1);
  return 0;
}

int Linger() {
  const pid_t child = fork();
  if (child == 0) {
    for (;;) pause();
  }
  Say("child=" + std::to_string(child) + "\n");
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  // A socket door: its line is descriptor 3 (greet takes it from the drop file instead).
  if (isatty(0) == 0 && fcntl(3, F_GETFD) != -1) in = out = 3;
  if (mode == "greet" && argc > 2) return Greet(argv[2], argc > 3 && std::string(argv[3]) == "key");
  if (mode == "report") return Report();
  if (mode == "winch") return Winch();
  if (mode == "hang") return Hang();
  if (mode == "linger") return Linger();
  if (mode == "escape") return Escape();
  if (mode == "drop" && argc > 2) return Drop(argv[2]);
  if (mode == "signals" && argc > 2) return Signals(argv[2]);
  if (mode == "split") return Split();
  if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
  std::fprintf(
      stderr,
      "usage: test_door greet DROPFILE [key] | report | winch | hang | escape | signals FILE | "
      "linger | split | drop FILE | exit N\n");
  return 2;
}
