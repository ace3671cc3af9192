/*
 * Starts a program in a child process with its standard streams bound to files in a temporary
 * directory, then follows it through its process id and those files. The log readers poll the
 * error file while the program runs. running(), stop() and wait() share pid_ and status_:
 * whichever reaps the child stores its status and sets pid_ to -1, so that no later call signals
 * an id the system may have given to another process.
 */
#include "dist/spawned_process.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace test {

namespace {

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The pointers refer into `strings`, which must outlive them unchanged; the closing null marks the
// end for execve.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

SpawnedProcess::SpawnedProcess(const SpawnOptions& options, const std::string& input) {
  if (options.argv.empty()) throw std::runtime_error("no program to start");
  uid_t uid = 0;
  gid_t gid = 0;
  // Looked up before the fork, so that an unknown user throws in the caller.
  if (!options.user.empty()) {
    const passwd* entry = getpwnam(options.user.c_str());
    if (!entry) throw std::runtime_error("no user " + options.user);
    uid = entry->pw_uid;
    gid = entry->pw_gid;
  }
  files_.write("in", input);
  files_.write("out", "");
  files_.write("err", "");
  std::vector<std::string> argv = options.argv;
  std::vector<std::string> env = options.env;
  const std::string in = files_.file("in"), out = files_.file("out"), err = files_.file("err");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Opened before the change of user, while the test's own rights still apply to the temporary
    // files.
    const int inFd = open(in.c_str(), O_RDONLY);
    const int outFd = open(out.c_str(), O_WRONLY | O_APPEND);
    const int errFd = open(err.c_str(), O_WRONLY | O_APPEND);
    if (inFd < 0 || outFd < 0 || errFd < 0) _exit(126);
    dup2(inFd, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    // setuid comes last: once root is given up, the groups can no longer be set.
    if (!options.user.empty() &&
        (initgroups(options.user.c_str(), gid) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
      _exit(126);
    // After the change of user, which clears it: nothing outlives a test that was killed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    umask(options.umask);
    if (chdir(options.directory.c_str()) != 0) _exit(126);
    execve(argv[0].c_str(), Pointers(argv).data(), Pointers(env).data());
    // Reached only when execve fails. wait() then reports 127, or 126 for a failed step above,
    // without an exception.
    _exit(127);
  }
}

SpawnedProcess::~SpawnedProcess() {
  if (pid_ > 0 && stop(3000) < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool SpawnedProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == 0) return true;
  // An exit with 3 gives 3; an end by SIGTERM (15) gives 128 + 15 = 143.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  pid_ = -1;
  return false;
}

int SpawnedProcess::stop(int timeoutMs, int signal) {
  if (pid_ <= 0) return status_;
  kill(pid_, signal);
  const int64_t deadline = NowMs() + timeoutMs;
  while (running()) {
    // pid_ stays set, so the destructor can still kill the program.
    if (NowMs() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status_;
}

ProgramResult SpawnedProcess::wait() {
  if (pid_ > 0) {
    int status = 0;
    waitpid(pid_, &status, 0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
  }
  return {status_, files_.read("out"), files_.read("err")};
}

std::string SpawnedProcess::log() const {
  return files_.read("err");
}

bool SpawnedProcess::waitForLog(const std::string& text, int timeoutMs) const {
  const int64_t deadline = NowMs() + timeoutMs;
  while (log().find(text) == std::string::npos) {
    if (NowMs() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

ProgramResult RunSpawned(const SpawnOptions& options, const std::string& input) {
  SpawnedProcess process(options, input);
  return process.wait();
}

int NumberInLog(const SpawnedProcess& process, const std::string& line, const std::string& key,
                int timeoutMs) {
  const int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    const std::string text = process.log();
    const size_t at = text.find(line);
    // Until the newline is there the number may be half written: "port=80" could yet become
    // "port=8080". A key found past `end` belongs to a later line.
    const size_t end = text.find('\n', at);
    const size_t number = text.find(key, at);
    if (at != std::string::npos && end != std::string::npos && number < end)
      return std::atoi(text.c_str() + number + key.size());
    if (NowMs() > deadline) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace test
