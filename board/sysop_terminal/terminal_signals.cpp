/*
 * Puts the terminal back when a signal ends the process, through file-scope state that ordinary
 * code and the handlers share. The first termination signal is stored in pending and sends a byte
 * into wakePipe, while a second one or a crash goes through DieOf. RestoreNow acts only between
 * Install and Uninstall, since ttyFd is -1 otherwise. The noted signal outlives Uninstall, so
 * RaisePending can still end the process after the ordinary cleanup.
 */
#include "board/sysop_terminal/terminal_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace board {

namespace {

constexpr int kTermination[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCrash[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kHandled = std::size(kTermination) + std::size(kCrash);

// Everything the handlers touch is plain data set before they are installed.
int ttyFd = -1;
termios savedModes = {};
char restoreBytes[256] = {};
size_t restoreLength = 0;
int wakePipe[2] = {-1, -1};
volatile sig_atomic_t pending = 0;
struct sigaction previous[kHandled] = {};
bool installed = false;

int HandledSignal(size_t index) {
  return index < std::size(kTermination) ? kTermination[index]
                                         : kCrash[index - std::size(kTermination)];
}

[[noreturn]] void DieOf(int signal) {
  TerminalSignals::RestoreNow();
  struct sigaction plain = {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal, &plain, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  // A signal is blocked while its handler runs, so without this raise would only leave it pending
  // and _exit would end the process with a plain status, 143 for SIGTERM (15).
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

void OnTermination(int signal) {
  if (pending != 0) DieOf(signal);  // asked twice: the session did not end in time
  pending = signal;
  const char byte = 1;
  const ssize_t written = write(wakePipe[1], &byte, 1);
  (void)written;
}

void OnCrash(int signal) {
  DieOf(signal);
}

}  // namespace

void TerminalSignals::Install(int fd, const termios& modes) {
  if (installed) return;
  ttyFd = fd;
  savedModes = modes;
  restoreLength = 0;
  pending = 0;
  // The pipe outlives Uninstall and is reused by a later Install; as it is non-blocking, a full
  // pipe cannot hang the handler's write.
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = -1;
  for (size_t i = 0; i < kHandled; ++i) {
    const bool termination = i < std::size(kTermination);
    // Read before the skip below, so that Uninstall has a disposition to put back for every index.
    sigaction(HandledSignal(i), nullptr, &previous[i]);
    // A termination signal ignored by whoever started us (nohup) stays ignored.
    if (termination && previous[i].sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = termination ? OnTermination : OnCrash;
    sigemptyset(&action.sa_mask);
    sigaction(HandledSignal(i), &action, nullptr);
  }
  installed = true;
}

void TerminalSignals::SetRestoreBytes(const std::string& bytes) {
  restoreLength = std::min(bytes.size(), sizeof restoreBytes);
  std::memcpy(restoreBytes, bytes.data(), restoreLength);
}

void TerminalSignals::Uninstall() {
  if (!installed) return;
  for (size_t i = 0; i < kHandled; ++i) sigaction(HandledSignal(i), &previous[i], nullptr);
  installed = false;
  ttyFd = -1;
}

int TerminalSignals::WakeFd() {
  return wakePipe[0];
}

int TerminalSignals::Pending() {
  return pending;
}

void TerminalSignals::RaisePending() {
  const int signal = pending;
  if (signal == 0) return;
  struct sigaction plain = {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  // The disposition that Uninstall brought back may ignore or catch the signal; the default one
  // ends the process.
  sigaction(signal, &plain, nullptr);
  raise(signal);
}

void TerminalSignals::RestoreNow() {
  if (ttyFd < 0) return;
  if (restoreLength > 0) {
    const ssize_t written = write(ttyFd, restoreBytes, restoreLength);
    (void)written;
  }
  tcsetattr(ttyFd, TCSANOW, &savedModes);
}

}  // namespace board
