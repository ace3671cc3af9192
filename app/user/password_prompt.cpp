#include "app/user/password_prompt.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <iterator>

#include "app/caller_options.h"
#include "board/login/login.h"
#include "board/users/password.h"

namespace app {

namespace {

constexpr size_t kMaxPassword = board::LoginLimits{}.passwordLength;  // as the login takes

// One line from `fd`, without its line end, kept up to one byte over the cap; false at the end
// of input before any byte.
bool ReadLine(int fd, std::string& line) {
  line.clear();
  char c = 0;
  bool any = false;
  while (read(fd, &c, 1) == 1) {
    any = true;
    if (c == '\n') break;
    if (c != '\r' && line.size() <= kMaxPassword) line.push_back(c);
  }
  return any;
}

// The terminal's settings while its echo is off, put back when a signal ends the program there.
int quietTty = -1;
termios echoing = {};
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};

void RestoreAndEnd(int number) {
  tcsetattr(quietTty, TCSAFLUSH, &echoing);
  ::signal(number, SIG_DFL);
  ::raise(number);
}

std::string AskOnTerminal(int tty, const char* prompt) {
  if (tcgetattr(tty, &echoing) != 0) throw Failure("cannot read the terminal's settings");
  termios quiet = echoing;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quietTty = tty;
  struct sigaction restore = {}, before[std::size(kEndingSignals)] = {};
  restore.sa_handler = RestoreAndEnd;
  sigemptyset(&restore.sa_mask);
  for (size_t i = 0; i < std::size(kEndingSignals); ++i)
    sigaction(kEndingSignals[i], &restore, &before[i]);
  tcsetattr(tty, TCSAFLUSH, &quiet);
  ssize_t written = write(tty, prompt, std::char_traits<char>::length(prompt));
  std::string line;
  ReadLine(tty, line);
  tcsetattr(tty, TCSAFLUSH, &echoing);
  for (size_t i = 0; i < std::size(kEndingSignals); ++i)
    sigaction(kEndingSignals[i], &before[i], nullptr);
  written = write(tty, "\n", 1);
  (void)written;
  return line;
}

void Check(std::string& password) {
  if (password.empty()) throw UsageError("the password is empty");
  std::string why;
  if (password.size() > kMaxPassword)
    why = "a password has at most " + std::to_string(kMaxPassword) + " characters";
  // What a caller can type at the login, whatever the terminal's character set.
  for (const char c : password)
    if (c < 0x20 || c > 0x7E) why = "a password is of printable ASCII characters";
  if (!why.empty()) {
    board::Forget(password);
    throw UsageError(why);
  }
}

}  // namespace

std::string ReadNewPassword(bool fromStdin) {
  std::string password;
  if (fromStdin) {
    if (!ReadLine(STDIN_FILENO, password)) throw UsageError("no password on standard input");
    Check(password);
    return password;
  }
  const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (tty < 0)
    throw UsageError("there is no terminal to ask for the password on; use --password-stdin");
  password = AskOnTerminal(tty, "New password: ");
  std::string again = AskOnTerminal(tty, "Again: ");
  close(tty);
  const bool same = password == again;
  board::Forget(again);
  if (!same) {
    board::Forget(password);
    throw UsageError("the two passwords differ");
  }
  Check(password);
  return password;
}

}  // namespace app
