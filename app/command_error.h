// The one error path of `lightbar`'s commands: a command throws, main prints
// "lightbar COMMAND: message" on standard error and exits with the error's status.
#pragma once

#include <stdexcept>
#include <string>

namespace app {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct CommandError : std::runtime_error {
  CommandError(int exitStatus, const std::string& message)
      : std::runtime_error(message), status(exitStatus) {}
  int status = kExitFailure;
};

// A bad value on the command line: exit status 2.
struct UsageError : CommandError {
  explicit UsageError(const std::string& message) : CommandError(kExitUsage, message) {}
};

// A failure to report as it stands, such as "FILE: what is wrong": exit status 1.
struct Failure : CommandError {
  explicit Failure(const std::string& message) : CommandError(kExitFailure, message) {}
};

}  // namespace app
