/*
 * Turns signals into bytes on a pipe: the handler writes the signal's number, and drain() empties
 * the read end that the loop polls. A request to stop is also kept in a flag, which
 * stopRequested() reads. Pipe and flag belong to the process, so a second live object would
 * replace the first one's pipe.
 */
#include "app/serve/server_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/command_error.h"

namespace app {

namespace {

int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t stopAsked = 0;

void OnSignal(int number) {
  // write() may change errno under the code that the signal interrupted.
  const int saved = errno;
  if (number == SIGTERM || number == SIGINT) stopAsked = 1;
  const char byte = static_cast<char>(number);
  ssize_t written = write(signalPipe[1], &byte, 1);
  (void)written;
  errno = saved;
}

void Handle(int number, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(number, &action, nullptr);
}

}  // namespace

ServerSignals::ServerSignals() {
  // Non-blocking, so that a full pipe cannot stall the handler and drain() ends at an empty one.
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) throw Failure(std::strerror(errno));
  Handle(SIGCHLD, OnSignal);
  Handle(SIGTERM, OnSignal);
  Handle(SIGINT, OnSignal);
  Handle(SIGHUP, OnSignal);
  Handle(SIGPIPE, SIG_IGN);
}

ServerSignals::~ServerSignals() {
  close(signalPipe[0]);
  close(signalPipe[1]);
}

int ServerSignals::readEnd() const {
  return signalPipe[0];
}

bool ServerSignals::stopRequested() {
  return stopAsked != 0;
}

bool ServerSignals::drain() {
  char bytes[64];
  ssize_t n = 0;
  bool reopen = false;
  while ((n = read(signalPipe[0], bytes, sizeof bytes)) > 0)
    for (ssize_t i = 0; i < n; ++i) reopen |= bytes[i] == SIGHUP;
  return reopen;
}

void ServerSignals::leave() {
  for (int number : {SIGINT, SIGCHLD}) Handle(number, SIG_DFL);
  Handle(SIGPIPE, SIG_IGN);
  close(signalPipe[0]);
  close(signalPipe[1]);
}

}  // namespace app
