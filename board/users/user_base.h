// The board's users: one row per user with every field of the user record that the module reads
// and a password hash (never the password). One interface, two back ends: SQLite (a file, for
// one machine) and PostgreSQL (one base for several servers).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "board/host/host_records.h"
#include "board/users/user_base_url.h"

namespace board {

// A new user's settings flags: the ones that let the lightbar run.
inline constexpr uint32_t kNewUserSettings = 0x2000;
inline constexpr size_t kMaxUserNameLength = 35;  // the host keeps 36 bytes with the end mark

struct User {
  std::string name;
  uint16_t level = 0;
  uint32_t accessFlags = 0;
  Date birth;
  uint8_t sex = 0;
  uint16_t valueA = 0;
  uint16_t valueB = 0;
  uint32_t settingsFlags = kNewUserSettings;
  uint32_t id = 0;   // the base's number for the user (a door's user record number); 0: none yet
  std::string real;  // the user's real name where it differs from the login name; empty: none
};

// A user with the password hash, as a copy from one base to another takes them.
struct Account {
  User user;
  std::string passwordHash;
};

// What a caller who logged in as `user` is to the module, on `node` at `speed`.
CallerProfile ProfileOf(const User& user, uint16_t node, uint32_t speed);

// The messages never hold a password: a URI's is shown as ***.
struct UserBaseError : std::runtime_error {
  enum class Kind {
    Missing,      // no base there
    Unreadable,   // not a base, or no schema version
    Unreachable,  // the database server cannot be reached, or refused the login
    Forbidden,    // the role (or a read-only opening) may not do this
    NewerSchema,
    NameTaken,
    UnknownName,
    BadValue,
    Failed,
  };
  UserBaseError(Kind why, const std::string& message) : std::runtime_error(message), kind(why) {}
  Kind kind;
};

// Why a name cannot be a user's name; empty when it can.
std::string CheckUserName(std::string_view name);
// Why a text cannot be a user's real name (the same rules as a name's; empty is none); empty
// when it can.
std::string CheckRealName(std::string_view real);
// Why a user cannot be stored as it is (its name, then its real name); empty when it can.
std::string CheckUser(const User& user);

// How a program opens the base: the nodes only read it; `user` writes.
enum class UserBaseAccess { ReadOnly, ReadWrite, Create };

class UserBase {
 public:
  // 1: the first; 2: the real name. A base of an earlier schema is brought up to this one when
  // it is opened to write, and read as it is when opened to read.
  static constexpr int kSchemaVersion = 2;
  enum class Create { No, IfMissing };

  // Opens the SQLite base STATE/users.db, to read and write; with Create::IfMissing makes the
  // state directory (mode 0700) and the base (mode 0600). Throws UserBaseError.
  static std::unique_ptr<UserBase> Open(const std::string& stateDirectory, Create create);
  virtual ~UserBase() = default;
  UserBase(const UserBase&) = delete;
  UserBase& operator=(const UserBase&) = delete;

  // The base as messages name it: a path, or a URI without its password.
  virtual const std::string& where() const = 0;

  // Each change is one transaction: whole or not at all.
  void add(const User& user, const std::string& passwordHash);
  // Adds every account, or none when a name is bad or taken.
  virtual void addAll(const std::vector<Account>& accounts) = 0;
  // Replaces every field but the name of the user of that name (in any case), and the password
  // hash when one is given, in one transaction.
  virtual void update(const User& user,
                      const std::optional<std::string>& passwordHash = std::nullopt) = 0;
  virtual void setPasswordHash(std::string_view name, const std::string& passwordHash) = 0;
  virtual void remove(std::string_view name) = 0;

  virtual std::optional<User> find(std::string_view name) const = 0;
  virtual std::optional<std::string> passwordHash(std::string_view name) const = 0;
  // Every user, by name (in any case).
  virtual std::vector<User> list() const = 0;
  virtual std::vector<Account> accounts() const = 0;
  virtual size_t count() const = 0;

 protected:
  UserBase() = default;
};

// Opens the base at `location`. ReadOnly and ReadWrite need a base that is there; Create makes
// one where there is none. Throws UserBaseError.
std::unique_ptr<UserBase> OpenUserBase(const UserBaseLocation& location, UserBaseAccess access);

// The user whose name and password these are; nullopt otherwise, after the same work, so that
// neither the answer nor its time says whether the name exists.
std::optional<User> Authenticate(const UserBase& base, std::string_view name,
                                 std::string_view password);

}  // namespace board
