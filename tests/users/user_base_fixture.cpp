#include "users/user_base_fixture.h"

#include <gtest/gtest.h>

#include "board/users/password.h"

namespace test {

board::User Alice(uint32_t settingsFlags) {
  board::User user;
  user.name = "Alice";
  user.level = 20;
  user.accessFlags = 0x80000001;
  user.birth = {1990, 7, 4};
  user.sex = 2;
  user.valueA = 3;
  user.valueB = 65535;
  user.settingsFlags = settingsFlags;
  return user;
}

board::User NamedUser(const char* name, int level) {
  board::User user;
  user.name = name;
  user.level = static_cast<decltype(user.level)>(level);
  return user;
}

void AddUsers(const std::string& state,
              std::initializer_list<std::pair<board::User, std::string>> users) {
  auto base = board::UserBase::Open(state, board::UserBase::Create::IfMissing);
  for (const auto& [user, password] : users) base->add(user, board::HashPassword(password));
}

board::UserBaseError UserBaseErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const board::UserBaseError& error) {
    return error;
  }
  ADD_FAILURE() << "no error";
  return board::UserBaseError(board::UserBaseError::Kind::Failed, "");
}

}  // namespace test
