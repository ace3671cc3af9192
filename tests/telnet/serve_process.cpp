/*
 * Runs the server as a forked child whose standard error goes to a temporary file, and follows it
 * through that file, /proc and waitpid. The constructor returns once a listening line has given
 * the port, and throws if none comes within ten seconds or the child ends first. pid_ is positive
 * only while the child is not yet reaped: running and stop set it to -1 when they collect it, so
 * no later signal can reach a process that was given the same number.
 */
#include "telnet/serve_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/run_program.h"

namespace test {

namespace {
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

ServeProcess::ServeProcess(const std::vector<std::string>& args) {
  // mkstemp writes the final name over the X's, so this must be a writable array.
  char name[] = "/tmp/lightbar-serve-log-XXXXXX";
  const int logFile = mkstemp(name);
  if (logFile < 0) throw std::runtime_error("mkstemp failed");
  logPath_ = name;
  const std::string program = BuildPath("lightbar");
  std::vector<std::string> all = {program, "serve", "--port", "0"};
  all.insert(all.end(), args.begin(), args.end());
  // Tests of other things make many calls from one address: no limits unless they name them.
  const auto names = [&](const char* option) {
    // Only an argument equal to the whole option name counts as naming it.
    return std::find(args.begin(), args.end(), option) != args.end();
  };
  if (!names("--per-address")) all.insert(all.end(), {"--per-address", "0"});
  if (!names("--connect-limit")) all.insert(all.end(), {"--connect-limit", "0"});
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // no server outlives a test that was killed
    dup2(logFile, 2);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    std::vector<char*> argv;
    for (auto& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and buffered output that the
    // child copied from the test.
    _exit(127);
  }
  close(logFile);
  const int64_t deadline = NowMs() + 10000;
  while (NowMs() < deadline && running()) {
    const std::string text = this->log();
    const size_t line = text.find("event=listening ");
    const size_t at = text.find(" port=", line);
    // The log can be read while a line is half written: without the newline check, port 40123
    // could be taken as 401.
    if (line != std::string::npos && at != std::string::npos &&
        text.find('\n', at) != std::string::npos) {
      // " port=" is six characters long, so the number starts at + 6, and atoi stops at the first
      // character that is no digit.
      port_ = static_cast<uint16_t>(std::atoi(text.c_str() + at + 6));
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  throw std::runtime_error("lightbar serve did not start: " + log());
}

uint16_t ServeProcess::portOf(const std::string& transport) const {
  // The server writes one line for each listener, one after another: the constructor saw the
  // first, and this one may still be on its way.
  const std::string key = "event=listening transport=" + transport + " ";
  if (!waitForLog(key)) return 0;
  const std::string text = log();
  const size_t at = text.find(key);
  const size_t port = text.find(" port=", at);
  if (port == std::string::npos || text.find('\n', port) == std::string::npos) return 0;
  return static_cast<uint16_t>(std::atoi(text.c_str() + port + 6));
}

ServeProcess::~ServeProcess() {
  if (pid_ > 0) stop(3000);
  // stop leaves pid_ positive only when its time ran out. SIGKILL cannot be caught, so the
  // blocking waitpid after it comes to an end.
  if (pid_ > 0) {  // it did not end in time
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::filesystem::remove(logPath_);
}

bool ServeProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // 0 means the child still runs. Any other result drops the exit status, so a stop after this has
  // seen the end returns -1.
  if (waitpid(pid_, &status, WNOHANG) == 0) return true;
  pid_ = -1;
  return false;
}

int ServeProcess::stop(int timeoutMs, int signal) {
  if (pid_ <= 0) return -1;
  kill(pid_, signal);
  const int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // A death by signal is told as a shell does it, 128 plus the number: 143 for SIGTERM (15).
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // pid_ stays set here, so the caller or the destructor can try again.
    if (NowMs() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::vector<pid_t> ServeProcess::children() const {
  // The kernel lists children by thread; the main thread's id equals the pid. A file that cannot
  // be opened gives an empty list, which waitForNodes(0) takes as reached.
  std::ifstream in("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
  std::vector<pid_t> pids;
  for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
  return pids;
}

bool ServeProcess::waitForNodes(size_t count, int timeoutMs) const {
  const int64_t deadline = NowMs() + timeoutMs;
  while (children().size() != count) {
    if (NowMs() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::string ServeProcess::log() const {
  std::ifstream in(logPath_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ServeProcess::waitForLog(const std::string& text, int timeoutMs) const {
  const int64_t deadline = NowMs() + timeoutMs;
  while (log().find(text) == std::string::npos) {
    if (NowMs() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace test
