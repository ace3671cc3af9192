// What the user-base tests share: users with every field set, a base filled with users, and
// the error an operation on a base throws.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "board/users/user_base.h"

namespace test {

// Alice, with a value in every field but the settings, which the test gives (a store that
// keeps only some of their bits is found out by all of them set).
board::User Alice(uint32_t settingsFlags = 0x2004);
// A user of this name, every other field at its default.
board::User NamedUser(const char* name, int level = 0);
// Adds these users with their passwords (hashed) to the base in `state`, made when missing.
void AddUsers(const std::string& state,
              std::initializer_list<std::pair<board::User, std::string>> users);
// The error `action` throws; a test failure when it throws none.
board::UserBaseError UserBaseErrorOf(const std::function<void()>& action);

}  // namespace test
