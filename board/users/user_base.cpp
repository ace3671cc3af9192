/*
 * Turns a stored user into a caller's profile, says why a name cannot be stored, and settles a
 * login. The checks return the reason as text, and an empty string means no objection. A login
 * passes the name check before the base is asked for a hash, and the user's row is read once the
 * password has matched.
 */
#include "board/users/user_base.h"

#include <cstdlib>

#include "board/users/password.h"

namespace board {

CallerProfile ProfileOf(const User& user, uint16_t node, uint32_t speed) {
  CallerProfile profile;
  profile.name = user.name;
  profile.realName = user.real;
  profile.level = user.level;
  profile.accessFlags = user.accessFlags;
  profile.birth = user.birth;
  profile.sex = user.sex;
  profile.valueA = user.valueA;
  profile.valueB = user.valueB;
  profile.settingsFlags = user.settingsFlags;
  profile.userRecord = user.id;
  profile.node = node;
  profile.speed = speed;
  return profile;
}

namespace {

// What a name and a real name must both be: printable ASCII, no longer than the host keeps,
// no space at either end.
std::string CheckNameText(std::string_view text, const std::string& what) {
  if (text.size() > kMaxUserNameLength)
    return what + " has at most " + std::to_string(kMaxUserNameLength) + " characters";
  for (const char c : text)
    if (c < 0x20 || c > 0x7E) return what + " is of printable ASCII characters";
  // A real name may be empty, and front() and back() need a character to look at.
  if (!text.empty() && (text.front() == ' ' || text.back() == ' '))
    return what + " does not start or end with a space";
  return {};
}

}  // namespace

std::string CheckUserName(std::string_view name) {
  if (name.empty()) return "a name is needed";
  return CheckNameText(name, "a name");
}

std::string CheckRealName(std::string_view real) {
  return CheckNameText(real, "a real name");
}

std::string CheckUser(const User& user) {
  if (std::string why = CheckUserName(user.name); !why.empty()) return why;
  return CheckRealName(user.real);
}

void UserBase::add(const User& user, const std::string& passwordHash) {
  addAll({Account{user, passwordHash}});
}

std::optional<User> Authenticate(const UserBase& base, std::string_view name,
                                 std::string_view password) {
  std::optional<std::string> hash;
  // A name that fails the check is not looked up; it leaves `hash` empty and goes the way of an
  // unknown name.
  if (CheckUserName(name).empty()) hash = base.passwordHash(name);
  if (!hash) {
    CheckAgainstNothing(password);
    return std::nullopt;
  }
  if (!PasswordMatches(*hash, password)) return std::nullopt;
  // A second read of the base, so nullopt is still possible here if the user was removed in
  // between.
  return base.find(name);
}

}  // namespace board
