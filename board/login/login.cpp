#include "board/login/login.h"

#include <algorithm>

#include "board/caller_input/terminal_keys.h"
#include "board/users/password.h"

namespace board {

namespace {
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kDelete = 0x7F;
}  // namespace

std::string Login::start(int64_t nowMs) {
  state_ = State::Name;
  startedAtMs_ = nowMs;
  return kNamePrompt;
}

std::string Login::key(uint8_t byte, int64_t nowMs) {
  moved_ = false;
  // Every byte goes through the stage, so that a key typed while no prompt is up stays whole.
  const std::optional<Key> whole = input_.byte(byte);
  return whole ? take(*whole, nowMs) : std::string();
}

std::string Login::lull(int64_t nowMs) {
  moved_ = false;
  const std::optional<Key> whole = input_.lull();
  return whole ? take(*whole, nowMs) : std::string();
}

std::string Login::expire(int64_t nowMs) {
  const int64_t deadline = deadlineAtMs();
  if (deadline < 0 || nowMs < deadline) return {};
  if (state_ != State::Name && state_ != State::Password && state_ != State::Failed) return {};
  Forget(password_);
  state_ = State::TimedOut;
  return std::string("\r\n") + kLoginTimeUp + "\r\n";
}

std::string Login::take(const Key& whole, int64_t nowMs) {
  if (state_ != State::Name && state_ != State::Password) return {};
  // A key is text as the host's key input would read it: Del (ESC [ 3 ~) is DEL, a keypad
  // digit its digit; Esc, Alt and cursor keys are not text.
  const ModuleKey key = ModuleKeyOf(whole);
  if (key.length != 1 || key.bytes[0] == kEsc) return {};
  if (key.bytes[0] == kCr) return enter(nowMs);
  return edit(key.bytes[0]);
}

std::string Login::edit(uint8_t byte) {
  const bool naming = state_ == State::Name;
  std::string& field = naming ? name_ : password_;
  if (byte == kBackspace || byte == kDelete) {
    if (field.empty()) return {};
    field.pop_back();
    moved_ = true;
    return naming ? "\b \b" : "";
  }
  if (byte < 0x20 || byte > 0x7E) return {};  // controls and bytes no name or password has
  if (field.size() >= (naming ? limits_.nameLength : limits_.passwordLength)) return {};
  field.push_back(static_cast<char>(byte));
  moved_ = true;
  return naming ? std::string(1, static_cast<char>(byte)) : "";
}

std::string Login::enter(int64_t nowMs) {
  if (state_ == State::Name) {
    // An empty line asks again; it is not a failure, nor a step towards a login.
    if (name_.empty()) return std::string("\r\n") + kNamePrompt;
    moved_ = true;
    state_ = State::Password;
    return std::string("\r\n") + kPasswordPrompt;
  }
  moved_ = true;
  state_ = State::Checking;
  enteredAtMs_ = nowMs;
  return "\r\n";
}

std::string Login::checked(bool matches, int64_t nowMs) {
  if (state_ != State::Checking) return {};
  forgetPassword();
  if (matches) {
    state_ = State::LoggedIn;
    return {};
  }
  ++failures_;
  state_ = State::Failed;
  wakeAtMs_ = std::max(nowMs, enteredAtMs_ + limits_.failureMs);
  return {};
}

std::string Login::tick(int64_t nowMs) {
  if (state_ != State::Failed || nowMs < wakeAtMs_) return {};
  if (failures_ >= limits_.tries) {
    state_ = State::Refused;
    return std::string(kLoginFailed) + "\r\n" + kTooManyFailures + "\r\n";
  }
  name_.clear();
  state_ = State::Name;
  return std::string(kLoginFailed) + "\r\n\r\n" + kNamePrompt;
}

void Login::forgetPassword() {
  Forget(password_);
}

}  // namespace board
