// Opening a user base: the back end its location names.
#include "board/users/postgres_user_base.h"
#include "board/users/sqlite_user_base.h"
#include "board/users/user_base.h"
#include "board/users/user_base_url.h"

namespace board {

// The base in the state directory is an SQLite one, at the path DefaultUserBase gives. Without
// IfMissing it opens for reading and writing, which refuses a missing file instead of making it.
std::unique_ptr<UserBase> UserBase::Open(const std::string& stateDirectory, Create create) {
  return OpenSqliteUserBase(
      DefaultUserBase(stateDirectory).target,
      create == Create::IfMissing ? UserBaseAccess::Create : UserBaseAccess::ReadWrite);
}

std::unique_ptr<UserBase> OpenUserBase(const UserBaseLocation& location, UserBaseAccess access) {
  if (location.kind == UserBaseLocation::Kind::Postgres)
    return OpenPostgresUserBase(location.target, access);
  // A location of any kind but Postgres is handed on as an SQLite path.
  return OpenSqliteUserBase(location.target, access);
}

}  // namespace board
