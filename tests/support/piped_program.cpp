/*
 * Forks a program with a pipe on each standard stream and drives it from the test's side. The
 * output is read in pump() alone, which appends to out_ and err_ and marks a stream's end by
 * closing its descriptor and setting it to -1. waitForOutput() and finish() call it in a loop
 * until a deadline. finish() also reaps the child and clears pid_, so the destructor does not kill
 * or wait for it again.
 */
#include "support/piped_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace test {

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Never below 0, since poll takes a negative timeout as no limit.
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

PipedProgram::PipedProgram(const std::string& program, const std::vector<std::string>& args) {
  // A program that ends before it read all the test typed must not end the test too.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  // The copies dup2 makes below lose O_CLOEXEC and survive the exec, while the originals close.
  // Otherwise the program would hold the writing end of its own input and never see it end.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot make the program's pipes");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("cannot start " + program);
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    ExecProgram(program, args);
  }
  // While the parent kept out[1] or err[1] open, its reads would never come to an end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  inFd_ = in[1];
  outFd_ = out[0];
  errFd_ = err[0];
}

PipedProgram::~PipedProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (const int fd : {inFd_, outFd_, errFd_})
    if (fd >= 0) close(fd);
}

void PipedProgram::type(const std::string& bytes) {
  if (inFd_ < 0) return;
  // A program that is gone takes nothing more; finish() tells what became of it.
  [[maybe_unused]] const ssize_t n = write(inFd_, bytes.data(), bytes.size());
}

void PipedProgram::hangUp() {
  if (inFd_ >= 0) close(inFd_);
  inFd_ = -1;
}

bool PipedProgram::pump(int waitMs) {
  // poll skips an entry with a negative descriptor and leaves its revents 0, so a closed stream
  // can stay in the array.
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  if (outFd_ < 0 && errFd_ < 0) return false;
  // Nothing came in time, which is not the end of the outputs: the caller's deadline decides
  // whether to go on.
  if (poll(fds, 2, waitMs) <= 0) return true;
  int* ends[2] = {&outFd_, &errFd_};
  std::string* texts[2] = {&out_, &err_};
  for (int i = 0; i < 2; ++i) {
    if (*ends[i] < 0 || fds[i].revents == 0) continue;
    char buffer[4096];
    const ssize_t n = read(*ends[i], buffer, sizeof buffer);
    if (n > 0) {
      texts[i]->append(buffer, static_cast<size_t>(n));
    } else {
      close(*ends[i]);
      *ends[i] = -1;
    }
  }
  return outFd_ >= 0 || errFd_ >= 0;
}

bool PipedProgram::waitForOutput(const std::string& text, size_t from, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Searches before it pumps, so text that was read earlier counts even when the program has
  // ended.
  while (out_.find(text, from) == std::string::npos) {
    if (Clock::now() >= deadline || !pump(MsLeft(deadline))) return false;
  }
  return true;
}

ProgramResult PipedProgram::finish(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  ProgramResult result;
  // Its outputs end when it does (and whatever it started that kept them).
  while (Clock::now() < deadline && pump(MsLeft(deadline))) {
  }
  int status = 0;
  // An output still open here means the time ran out; without the kill, waitpid could block for
  // good.
  if (outFd_ >= 0 || errFd_ >= 0) {
    kill(pid_, SIGKILL);
    err_ += "\n[killed: still running after " + std::to_string(timeoutMs) + " ms]";
  }
  waitpid(pid_, &status, 0);
  pid_ = -1;
  hangUp();
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = out_;
  result.err = err_;
  return result;
}

}  // namespace test
