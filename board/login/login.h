// The login at the front door as a state machine of (state, event): the caller's bytes (read as
// whole keys by the caller-input stage), the lull, the answer of the password check, and time,
// which enters as an argument. "Name: " is echoed as
// typed, "Password: " echoes nothing; three failures end the call, and each failure takes about
// a second and says the same whether or not the name exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "board/caller_input/caller_input.h"
#include "board/users/user_base.h"

namespace board {

struct LoginLimits {
  int tries = 3;
  int64_t failureMs = 1000;  // from the Enter after the password to the next prompt
  // Caps on what the caller types; further characters are dropped.
  size_t nameLength = kMaxUserNameLength;
  size_t passwordLength = 128;
  // From the first prompt to a matching password at most this long; 0: no limit.
  int64_t deadlineMs = 60000;
};

inline constexpr const char* kNamePrompt = "Name: ";
inline constexpr const char* kPasswordPrompt = "Password: ";
inline constexpr const char* kLoginFailed = "Wrong name or password.";
inline constexpr const char* kTooManyFailures = "Too many failures, goodbye.";
inline constexpr const char* kLoginTimeUp = "Login time is up, goodbye.";

class Login {
 public:
  enum class State {
    Name,      // reading the name
    Password,  // reading the password
    Checking,  // the driver checks name and password and calls checked()
    Failed,    // waiting out the failure's time: tick() at wakeAtMs()
    LoggedIn,
    Refused,   // too many failures: the call ends
    TimedOut,  // the login's deadline passed: the call ends
  };

  explicit Login(LoginLimits limits = {}) : limits_(limits) {}

  // The first prompt, at `nowMs`: the deadline runs from here.
  std::string start(int64_t nowMs = 0);
  // One byte from the caller at `nowMs`; returns the bytes to send back (the echo, prompts).
  std::string key(uint8_t byte, int64_t nowMs);
  // Whether the last key() or lull() moved the login on (typed into a field, edited one, ended a
  // line). Bytes the login drops (controls, a backspace on an empty field, characters past a
  // cap, a key typed while a password is checked) are no activity of the caller's.
  bool moved() const { return moved_; }
  // When the deadline passes; -1: never.
  int64_t deadlineAtMs() const {
    return limits_.deadlineMs > 0 ? startedAtMs_ + limits_.deadlineMs : -1;
  }
  // Time passes while a name or password is awaited: past the deadline the login ends
  // (TimedOut) with the words to send.
  std::string expire(int64_t nowMs);
  // No byte came within the lull after the last one: a lone Esc ends (and is dropped).
  std::string lull(int64_t nowMs);
  // A key is begun that the lull would end; the driver calls lull() once it has passed.
  bool waitsForLull() const { return input_.waitsForLull(); }
  // The caller-input stage as the login leaves it, for the host's key input after it.
  const CallerInput& input() const { return input_; }
  // The answer of the check asked for in Checking.
  std::string checked(bool matches, int64_t nowMs);
  // Time passes: ends the wait after a failure.
  std::string tick(int64_t nowMs);

  State state() const { return state_; }
  int failures() const { return failures_; }
  int64_t wakeAtMs() const { return wakeAtMs_; }
  const std::string& name() const { return name_; }
  const std::string& password() const { return password_; }
  // Overwrites the password typed; done by the driver once it has been checked.
  void forgetPassword();

 private:
  std::string enter(int64_t nowMs);
  std::string take(const Key& key, int64_t nowMs);
  std::string edit(uint8_t byte);

  LoginLimits limits_;
  State state_ = State::Name;
  std::string name_;
  std::string password_;
  int failures_ = 0;
  int64_t wakeAtMs_ = 0;
  int64_t enteredAtMs_ = 0;  // the Enter after the password
  int64_t startedAtMs_ = 0;
  bool moved_ = false;
  CallerInput input_;
};

}  // namespace board
