// A program that a deployment test starts as a service manager would: an environment of its
// own, a user of its own where the test runs as root, a umask and a working directory. What it
// writes on standard error is its log, which the test reads.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace test {

struct SpawnOptions {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::vector<std::string> env;   // NAME=VALUE: the whole environment
  std::string user;               // run as this user (the test as root); empty: as the test
  mode_t umask = 022;
  std::string directory = "/";
};

class SpawnedProcess {
 public:
  // Starts it; throws std::runtime_error when the user is unknown or it cannot start.
  explicit SpawnedProcess(const SpawnOptions& options, const std::string& input = "");
  // Ends it (SIGTERM, then SIGKILL) if it still runs.
  ~SpawnedProcess();
  SpawnedProcess(const SpawnedProcess&) = delete;
  SpawnedProcess& operator=(const SpawnedProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // Sends `signal`, then waits up to `timeoutMs`: the exit status (128 + a signal's number), or
  // -1 when it did not end in time.
  int stop(int timeoutMs = 5000, int signal = SIGTERM);
  // Waits for its end: the exit status, what it wrote on standard output and error.
  ProgramResult wait();
  std::string log() const;
  bool waitForLog(const std::string& text, int timeoutMs = 5000) const;

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  TempDir files_;  // its input, output and log
};

// Runs it to its end.
ProgramResult RunSpawned(const SpawnOptions& options, const std::string& input = "");

// The number after `key` (" port=") on the first log line holding `line`, once that line is
// whole; 0 when it does not come in time.
int NumberInLog(const SpawnedProcess& process, const std::string& line, const std::string& key,
                int timeoutMs = 5000);

}  // namespace test
