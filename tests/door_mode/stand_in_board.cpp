/*
 * Listens on a loopback port, takes a telnet caller, hands its socket to a door process by
 * inheritance and collects that process's exit status. The calls build on each other: answer()
 * sets caller_, door32() prints that number and startDoor() passes the open socket on. startDoor()
 * also sets door_, which stopDoor() signals and waitDoor() or the destructor reaps. The menu files
 * for the door and a polling wait on a tmux pane are here too.
 */
#include "door_mode/stand_in_board.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/menu_files.h"
#include "support/tmux_pane.h"

extern char** environ;

namespace test {

namespace {

using Steady = std::chrono::steady_clock;

void SendAll(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // A send may take only part of the bytes, so the rest goes round again. MSG_NOSIGNAL turns a
    // closed caller into an error here, where SIGPIPE could end the test process.
    const ssize_t n = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("the stand-in board cannot write to its caller");
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

StandInBoard::StandInBoard() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port is still 0 at bind(), so the system picks a free one; getsockname() then reads it
  // back into address.
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listener_, 1) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("the stand-in board cannot listen");
  port_ = ntohs(address.sin_port);
}

StandInBoard::~StandInBoard() {
  // waitDoor() resets door_ to -1 after reaping, so a process number the system may have reused is
  // not signalled here.
  if (door_ > 0) {
    kill(door_, SIGKILL);
    waitpid(door_, nullptr, 0);
  }
  if (caller_ >= 0) close(caller_);
  close(listener_);
}

bool StandInBoard::answer(int timeoutMs) {
  pollfd wait = {listener_, POLLIN, 0};
  if (poll(&wait, 1, timeoutMs) != 1) return false;
  caller_ = accept(listener_, nullptr, nullptr);  // no CLOEXEC: the door inherits it
  if (caller_ < 0) return false;
  SendAll(caller_, "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x1f");
  // The client's answers (DO ECHO, DO SGA, WILL NAWS and its window) come at once; what comes
  // later is the door's to take out.
  const auto deadline = Steady::now() + std::chrono::milliseconds(300);
  // The deadline is fixed before the loop, so a client that keeps sending cannot stretch it.
  // Silence until then is success; a recv() of 0 or less ends the call as failed.
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    if (left <= 0) break;
    pollfd in = {caller_, POLLIN, 0};
    if (poll(&in, 1, static_cast<int>(left)) != 1) break;
    char buffer[256];
    if (recv(caller_, buffer, sizeof buffer, 0) <= 0) return false;
  }
  return true;
}

// The handle is the descriptor's number, which stays the same in the door because the spawn leaves
// it open. The level, 50, is below the 100 of "Sysop tools".
std::string StandInBoard::door32(int minutes) const {
  return "2\r\n" + std::to_string(caller_) +
         "\r\n38400\r\nStand-in BBS\r\n7\r\nJohn Smith\r\njsmith\r\n50\r\n" +
         std::to_string(minutes) + "\r\n1\r\n3\r\n";
}

void StandInBoard::startDoor(const std::vector<std::string>& args) {
  const std::string program = BuildPath("lightbar");
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  const std::string errors = files_.file("door.err");
  posix_spawn_file_actions_addopen(&files, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int started = posix_spawn(&door_, program.c_str(), &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (started != 0) throw std::runtime_error("the stand-in board cannot start the door");
}

// Polls every 10 ms so that the timeout can be kept. An exit with 3 gives 3, a death by SIGTERM
// 128 + 15 = 143. The status is given once: a later call finds door_ at -1 and returns -1.
int StandInBoard::waitDoor(int timeoutMs) {
  const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
  while (door_ > 0) {
    int status = 0;
    const pid_t done = waitpid(door_, &status, WNOHANG);
    if (done == door_) {
      door_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (Steady::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

void StandInBoard::stopDoor() {
  if (door_ > 0) kill(door_, SIGTERM);
}

void StandInBoard::say(const std::string& text) {
  SendAll(caller_, text);
}

DoorMenus::DoorMenus() {
  MenuFile main;
  main.options = {{"Files area", 'F', 0, "menu FILES"},
                  {"Messages", 'M'},
                  {"Goodbye", 'G', 0, "goodbye"},
                  {"Sysop tools", 'T', 100},
                  {"Hello @<USER>@ on node @<NODE>@", 'H'}};
  menus.write("MAIN.PBM", MenuFileBytes(main));
  menus.write("MAIN.GLM",
              HighlightFileBytes(
                  {{'F', 0x1F, 1, 1, 20, 1}, {'M', 0x1F, 1, 2, 20, 2}, {'G', 0x1F, 1, 3, 20, 3}}));
  MenuFile files;
  files.options = {{"Download a file", 'D', 0, "door DL"}, {"Back to main", 'B', 0, "back"}};
  menus.write("FILES.PBM", MenuFileBytes(files));
  menus.write("FILES.GLM",
              HighlightFileBytes({{'D', 0x1F, 1, 1, 20, 1}, {'B', 0x1F, 1, 2, 20, 2}}));
}

// Text that was never on the screen counts as gone, so a test should see it appear first.
bool WaitUntilGone(TmuxPane& pane, const std::string& text, bool escapes, int timeoutMs) {
  const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
  while (pane.capture(escapes).find(text) != std::string::npos) {
    if (Steady::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace test
