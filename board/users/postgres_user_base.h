// The user base in a PostgreSQL database (through libpq): one base that several servers read.
// Tables lightbar_users and lightbar_schema; names unique in any case (an index on their lower
// case); a reader's session is read-only whatever its role may do.
#pragma once

#include <memory>
#include <string>

#include "board/users/user_base.h"

namespace board {

// Opens the base at the PostgreSQL URI `uri`; with Create makes the tables where there are
// none. A connection the server closed (a restart) is made again once, for a read.
std::unique_ptr<UserBase> OpenPostgresUserBase(const std::string& uri, UserBaseAccess access);

}  // namespace board
