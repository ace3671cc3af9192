#include "board/users/user_base.h"

#include <cstdlib>

#include "board/users/password.h"

namespace board {

CallerProfile ProfileOf(const User& user, uint16_t node, uint32_t speed) {
  CallerProfile profile;
  profile.name = user.name;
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

std::string CheckUserName(std::string_view name) {
  if (name.empty()) return "a name is needed";
  if (name.size() > kMaxUserNameLength)
    return "a name has at most " + std::to_string(kMaxUserNameLength) + " characters";
  for (const char c : name)
    if (c < 0x20 || c > 0x7E) return "a name is of printable ASCII characters";
  if (name.front() == ' ' || name.back() == ' ') return "a name does not start or end with a space";
  return {};
}

void UserBase::add(const User& user, const std::string& passwordHash) {
  addAll({Account{user, passwordHash}});
}

std::optional<User> Authenticate(const UserBase& base, std::string_view name,
                                 std::string_view password) {
  std::optional<std::string> hash;
  if (CheckUserName(name).empty()) hash = base.passwordHash(name);
  if (!hash) {
    CheckAgainstNothing(password);
    return std::nullopt;
  }
  if (!PasswordMatches(*hash, password)) return std::nullopt;
  return base.find(name);
}

}  // namespace board
