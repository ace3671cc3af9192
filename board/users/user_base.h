// The board's users: SQLite at STATE/users.db, one row per user with every field of the user
// record that the module reads and a password hash (never the password).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "board/host_records.h"

struct sqlite3;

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
};

// What a caller who logged in as `user` is to the module, on `node` at `speed`.
CallerProfile ProfileOf(const User& user, uint16_t node, uint32_t speed);

struct UserBaseError : std::runtime_error {
  enum class Kind { Missing, Unreadable, NewerSchema, NameTaken, UnknownName, BadValue, Failed };
  UserBaseError(Kind why, const std::string& message) : std::runtime_error(message), kind(why) {}
  Kind kind;
};

// Why a name cannot be a user's name; empty when it can.
std::string CheckUserName(std::string_view name);

class UserBase {
 public:
  static constexpr int kSchemaVersion = 1;
  enum class Create { No, IfMissing };

  // Opens STATE/users.db; with Create::IfMissing makes the state directory (mode 0700) and the
  // base (mode 0600). Throws UserBaseError.
  static std::unique_ptr<UserBase> Open(const std::string& stateDirectory, Create create);
  ~UserBase();
  UserBase(const UserBase&) = delete;
  UserBase& operator=(const UserBase&) = delete;

  const std::string& path() const { return path_; }

  // Each change is one transaction: whole or not at all.
  void add(const User& user, const std::string& passwordHash);
  // Replaces every field but the name of the user of that name (in any case), and the password
  // hash when one is given, in one transaction.
  void update(const User& user, const std::optional<std::string>& passwordHash = std::nullopt);
  void setPasswordHash(std::string_view name, const std::string& passwordHash);
  void remove(std::string_view name);

  std::optional<User> find(std::string_view name) const;
  std::optional<std::string> passwordHash(std::string_view name) const;
  std::vector<User> list() const;
  size_t count() const;

 private:
  UserBase(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  void prepare(bool create);

  sqlite3* db_;
  std::string path_;
};

// The user whose name and password these are; nullopt otherwise, after the same work, so that
// neither the answer nor its time says whether the name exists.
std::optional<User> Authenticate(const UserBase& base, std::string_view name,
                                 std::string_view password);

// The state directory: `option` when given, else $XDG_STATE_HOME/lightbar, else
// ~/.local/state/lightbar.
std::string StateDirectory(const std::string& option);

}  // namespace board
