// The user base in one SQLite file: the embedded choice for a board on one machine.
#pragma once

#include <memory>
#include <string>

#include "board/users/user_base.h"

namespace board {

// Opens the base in the file at `path`; with Create makes its directory (mode 0700) and the
// file (mode 0600) where there is none. ReadOnly opens the file for reading alone.
std::unique_ptr<UserBase> OpenSqliteUserBase(const std::string& path, UserBaseAccess access);

}  // namespace board
