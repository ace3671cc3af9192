/*
 * Keeps user accounts in one SQLite file. OpenSqliteUserBase checks the path, opens the file under
 * a tight umask and has prepare() make or upgrade the schema, whose number is kept in the file's
 * user_version. Reads then run as single Statements, and writes run inside a Transaction that
 * holds the write lock from its start. Statement, Execute and Transaction turn SQLite's errors
 * into UserBaseError, and what is left uncommitted is rolled back as the exception passes.
 */
#include "board/users/sqlite_user_base.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace board {

namespace {

using Kind = UserBaseError::Kind;

// Five seconds of waiting for a lock; after that the statement fails and KindOf reports it as
// Failed.
constexpr int kBusyTimeoutMs = 5000;  // a sysop's change and the nodes' logins wait for each other

// Reads the connection's most recent error, so it has to be called before another SQLite call on
// `db` replaces it.
Kind KindOf(sqlite3* db) {
  switch (sqlite3_errcode(db)) {
    case SQLITE_READONLY:
      return Kind::Forbidden;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return Kind::Unreadable;
    default:
      return Kind::Failed;
  }
}

// One prepared statement, finalised on every path.
class Statement {
 public:
  // When this throws the destructor does not run, but a failed prepare leaves no statement to
  // finalise.
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
      throw UserBaseError(KindOf(db), std::string("the user base: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters count from 1, while the columns read below count from 0. SQLITE_TRANSIENT makes
  // SQLite copy the text, which callers need: BindFields passes the temporary from DateText.
  Statement& bind(int index, std::string_view text) {
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bind(int index, int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
    return *this;
  }
  // True while there is a row.
  bool step() {
    const int status = sqlite3_step(statement_);
    if (status == SQLITE_ROW) return true;
    if (status == SQLITE_DONE) return false;
    throw UserBaseError(KindOf(db_), std::string("the user base: ") + sqlite3_errmsg(db_));
  }
  int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
  // A null column reads as the empty text.
  std::string text(int column) const {
    const auto* bytes = sqlite3_column_text(statement_, column);
    return bytes ? reinterpret_cast<const char*>(bytes) : "";
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

void Execute(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return;
  // SQLite allocates the message; it is copied before it is freed, and the connection's own text
  // takes its place when there is none.
  const std::string why = message ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  throw UserBaseError(KindOf(db), "the user base: " + why);
}

// BEGIN IMMEDIATE ... COMMIT, rolled back when anything in between throws.
class Transaction {
 public:
  // IMMEDIATE takes the write lock at once, so what is read inside, such as a name still free or
  // the schema version, cannot be changed by another writer before the write that relies on it.
  explicit Transaction(sqlite3* db) : db_(db) { Execute(db, "BEGIN IMMEDIATE"); }
  ~Transaction() {
    // Called without Execute, which could throw from a destructor. The result is ignored.
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void commit() {
    // done_ is set only after COMMIT has worked; a COMMIT that fails is followed by the rollback.
    Execute(db_, "COMMIT");
    done_ = true;
  }

 private:
  sqlite3* db_;
  bool done_ = false;
};

// A user's fields as UserOf reads them; a base of schema 1 has no real names.
constexpr const char* kColumns =
    "name, level, access_flags, birth, sex, value_a, value_b, settings_flags, id, real_name";
// The empty text keeps ten columns, so that UserOf and kHashColumn fit both lists.
constexpr const char* kSchema1Columns =
    "name, level, access_flags, birth, sex, value_a, value_b, settings_flags, id, '' AS real_name";
constexpr int kHashColumn = 10;  // after the fields, where a statement asks for the hash too

// All three numbers or a default Date: "1990-05" gives the default, not a year and a month.
Date DateOf(const std::string& text) {
  Date date;
  if (std::sscanf(text.c_str(), "%d-%d-%d", &date.year, &date.month, &date.day) != 3) return {};
  return date;
}

// Reads the statement's current row by position, in the order of kColumns; step() must have
// returned true just before.
User UserOf(const Statement& row) {
  User user;
  user.name = row.text(0);
  user.level = static_cast<uint16_t>(row.integer(1));
  user.accessFlags = static_cast<uint32_t>(row.integer(2));
  user.birth = DateOf(row.text(3));
  user.sex = static_cast<uint8_t>(row.integer(4));
  user.valueA = static_cast<uint16_t>(row.integer(5));
  user.valueB = static_cast<uint16_t>(row.integer(6));
  user.settingsFlags = static_cast<uint32_t>(row.integer(7));
  user.id = static_cast<uint32_t>(row.integer(8));
  user.real = row.text(9);
  return user;
}

// Parameter 9, the hash, is left out on purpose: SQLite treats an unbound parameter as null.
// addAll() binds it itself, and update() does so only when there is a new hash.
void BindFields(Statement& statement, const User& user) {
  statement.bind(1, user.name)
      .bind(2, user.level)
      .bind(3, static_cast<int64_t>(user.accessFlags))
      .bind(4, DateText(user.birth))
      .bind(5, user.sex)
      .bind(6, user.valueA)
      .bind(7, user.valueB)
      .bind(8, static_cast<int64_t>(user.settingsFlags))
      .bind(10, user.real);
}

// SQLite keeps this number in the file's header and starts it at 0, so a new or empty file reads
// as version 0.
int SchemaVersion(sqlite3* db) {
  Statement statement(db, "PRAGMA user_version");
  return statement.step() ? static_cast<int>(statement.integer(0)) : 0;
}

// Owns the connection. Statements are locals of the methods and are finalised before the
// destructor closes it.
class SqliteUserBase final : public UserBase {
 public:
  SqliteUserBase(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  ~SqliteUserBase() override { sqlite3_close(db_); }

  const std::string& where() const override { return path_; }
  // Checks the schema version; makes the schema in a new base.
  void prepare(bool create, bool readOnly);

  void addAll(const std::vector<Account>& accounts) override;
  void update(const User& user, const std::optional<std::string>& passwordHash) override;
  void setPasswordHash(std::string_view name, const std::string& passwordHash) override;
  void remove(std::string_view name) override;
  std::optional<User> find(std::string_view name) const override;
  std::optional<std::string> passwordHash(std::string_view name) const override;
  std::vector<User> list() const override;
  std::vector<Account> accounts() const override;
  size_t count() const override;

 private:
  sqlite3* db_;
  std::string path_;
  // Makes the lookups and lists answer with nothing instead of failing on a table that does not
  // exist.
  bool noTable_ = false;  // an empty file opened to read
  const char* columns_ = kColumns;
};

void SqliteUserBase::prepare(bool create, bool readOnly) {
  // Comes first, so that reading the version already waits for a lock.
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  int version = 0;
  try {
    // SQLite does not read the file's header when it opens it, so a file that is no database shows
    // itself here.
    version = SchemaVersion(db_);
  } catch (const UserBaseError& error) {
    throw UserBaseError(Kind::Unreadable,
                        "cannot read the user base " + path_ + ": " + sqlite3_errmsg(db_));
  }
  const auto refuseNewer = [&] {
    if (version > kSchemaVersion)
      throw UserBaseError(Kind::NewerSchema,
                          "the user base " + path_ + " is of a newer version (schema " +
                              std::to_string(version) + "); this program knows schema " +
                              std::to_string(kSchemaVersion));
  };
  refuseNewer();
  if (version == kSchemaVersion) return;
  // An existing file without a version is accepted while it holds no users: a writer then builds
  // the schema in it. With even one row it is refused, as nothing tells the layout of its table.
  if (version == 0 && !create && count() != 0)
    throw UserBaseError(Kind::Unreadable, "the user base " + path_ + " has no schema version");
  // A reader changes nothing: an empty file has no users, a base of schema 1 no real names.
  if (readOnly) {
    noTable_ = version == 0;
    // Also set for version 0, where it has no effect because noTable_ ends the reads first.
    columns_ = kSchema1Columns;
    return;
  }
  // Stands before the transaction because SQLite cannot switch to WAL inside one. The mode stays
  // with the file and lets readers go on while a writer works.
  if (version == 0) Execute(db_, "PRAGMA journal_mode=WAL");
  Transaction transaction(db_);
  // Another writer may have brought the base up to date in the meantime.
  version = SchemaVersion(db_);
  refuseNewer();
  // Nothing has been written, so the rollback on leaving only gives up the lock.
  if (version == kSchemaVersion) return;
  if (version == 0)
    Execute(db_,
            "CREATE TABLE IF NOT EXISTS users ("
            " id INTEGER PRIMARY KEY,"
            " name TEXT NOT NULL UNIQUE COLLATE NOCASE,"
            " level INTEGER NOT NULL CHECK (level BETWEEN 0 AND 65535),"
            " access_flags INTEGER NOT NULL,"
            " birth TEXT NOT NULL,"
            " sex INTEGER NOT NULL CHECK (sex BETWEEN 0 AND 255),"
            " value_a INTEGER NOT NULL, value_b INTEGER NOT NULL,"
            " settings_flags INTEGER NOT NULL,"
            " password_hash TEXT NOT NULL,"
            " real_name TEXT NOT NULL DEFAULT '')");
  else
    Execute(db_, "ALTER TABLE users ADD COLUMN real_name TEXT NOT NULL DEFAULT ''");
  Execute(db_, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
  transaction.commit();
}

// All or nothing: the checks come before the transaction, and a throw inside it takes back the
// inserts already made.
void SqliteUserBase::addAll(const std::vector<Account>& accounts) {
  for (const Account& account : accounts)
    if (const std::string why = CheckUser(account.user); !why.empty())
      throw UserBaseError(Kind::BadValue, "'" + account.user.name + "': " + why);
  Transaction transaction(db_);
  for (const Account& account : accounts) {
    // Sees the rows inserted earlier in this transaction, so a list with "Ann" and "ANN" fails at
    // the second. The write lock keeps others from adding the name between this look and the
    // insert.
    if (find(account.user.name))
      throw UserBaseError(Kind::NameTaken, "the name '" + account.user.name + "' is taken");
    Statement insert(db_,
                     "INSERT INTO users (name, level, access_flags, birth, sex, value_a, value_b,"
                     " settings_flags, password_hash, real_name)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    BindFields(insert, account.user);
    insert.bind(9, account.passwordHash);
    insert.step();
  }
  transaction.commit();
}

// The name picks the row and is not rewritten. Only the real name is checked here.
void SqliteUserBase::update(const User& user, const std::optional<std::string>& passwordHash) {
  if (const std::string why = CheckRealName(user.real); !why.empty())
    throw UserBaseError(Kind::BadValue, "'" + user.name + "': " + why);
  // Declared before the statement, so on a throw the statement is finalised first and the rollback
  // follows.
  Transaction transaction(db_);
  Statement statement(db_,
                      "UPDATE users SET level = ?2, access_flags = ?3, birth = ?4, sex = ?5,"
                      " value_a = ?6, value_b = ?7, settings_flags = ?8, real_name = ?10,"
                      " password_hash = coalesce(?9, password_hash) WHERE name = ?1");
  BindFields(statement, user);
  // Left unbound, ?9 is null and coalesce keeps the stored hash.
  if (passwordHash) statement.bind(9, *passwordHash);
  statement.step();
  // Counts matched rows, also where the values stay the same, so zero means there is no such name.
  if (sqlite3_changes(db_) == 0)
    throw UserBaseError(Kind::UnknownName, "there is no user '" + user.name + "'");
  transaction.commit();
}

void SqliteUserBase::setPasswordHash(std::string_view name, const std::string& passwordHash) {
  Transaction transaction(db_);
  // Here ?2 is the hash; the numbering is this statement's own, not that of BindFields.
  Statement statement(db_, "UPDATE users SET password_hash = ?2 WHERE name = ?1");
  statement.bind(1, name).bind(2, passwordHash);
  statement.step();
  if (sqlite3_changes(db_) == 0)
    throw UserBaseError(Kind::UnknownName, "there is no user '" + std::string(name) + "'");
  transaction.commit();
}

void SqliteUserBase::remove(std::string_view name) {
  Transaction transaction(db_);
  Statement statement(db_, "DELETE FROM users WHERE name = ?1");
  statement.bind(1, name);
  statement.step();
  // Zero rows deleted means the name was not there; the throw then rolls back.
  if (sqlite3_changes(db_) == 0)
    throw UserBaseError(Kind::UnknownName, "there is no user '" + std::string(name) + "'");
  transaction.commit();
}

std::optional<User> SqliteUserBase::find(std::string_view name) const {
  if (noTable_) return std::nullopt;
  // The column is declared NOCASE, so "=" ignores the case of ASCII letters, and UNIQUE under the
  // same rule leaves one row at most.
  Statement statement(db_,
                      (std::string("SELECT ") + columns_ + " FROM users WHERE name = ?1").c_str());
  statement.bind(1, name);
  if (!statement.step()) return std::nullopt;
  return UserOf(statement);
}

std::optional<std::string> SqliteUserBase::passwordHash(std::string_view name) const {
  if (noTable_) return std::nullopt;
  Statement statement(db_, "SELECT password_hash FROM users WHERE name = ?1");
  statement.bind(1, name);
  // An unknown name gives nullopt, not an empty hash.
  if (!statement.step()) return std::nullopt;
  return statement.text(0);
}

std::vector<User> SqliteUserBase::list() const {
  std::vector<User> users;
  for (Account& account : accounts()) users.push_back(std::move(account.user));
  return users;
}

std::vector<Account> SqliteUserBase::accounts() const {
  std::vector<Account> accounts;
  if (noTable_) return accounts;
  // The hash follows the ten fields of either column list, where kHashColumn expects it.
  Statement statement(db_, (std::string("SELECT ") + columns_ +
                            ", password_hash FROM users ORDER BY name COLLATE NOCASE")
                               .c_str());
  while (statement.step()) accounts.push_back({UserOf(statement), statement.text(kHashColumn)});
  return accounts;
}

size_t SqliteUserBase::count() const {
  // Preparing a SELECT on a missing table would throw, so the catalogue is asked first. prepare()
  // needs this, as it counts before any schema is sure to exist.
  Statement statement(db_, "SELECT count(*) FROM sqlite_master WHERE name = 'users'");
  if (!statement.step() || statement.integer(0) == 0) return 0;
  Statement rows(db_, "SELECT count(*) FROM users");
  return rows.step() ? static_cast<size_t>(rows.integer(0)) : 0;
}

}  // namespace

std::unique_ptr<UserBase> OpenSqliteUserBase(const std::string& path, UserBaseAccess access) {
  namespace fs = std::filesystem;
  std::error_code error;
  const bool exists = fs::exists(path, error);
  // Only Create may go on without a file, so below this line a missing file implies Create.
  if (!exists && access != UserBaseAccess::Create)
    throw UserBaseError(Kind::Missing, "there is no user base at " + path);
  if (!exists) {
    // A directory made here is the owner's alone; one that exists keeps its mode.
    const fs::path directory = fs::path(path).parent_path();
    // A bare file name has an empty parent and needs no directory. create_directories returns true
    // only if it made one, which decides the chmod below.
    const bool made = !directory.empty() && fs::create_directories(directory, error);
    if (error)
      throw UserBaseError(Kind::Unreadable, "cannot make the state directory " +
                                                directory.string() + ": " + error.message());
    if (made) chmod(directory.c_str(), 0700);
  } else if (!fs::is_regular_file(path, error)) {
    throw UserBaseError(Kind::Unreadable, "the user base " + path + " is not a regular file");
  }
  const bool readOnly = access == UserBaseAccess::ReadOnly;
  // The base, its journal and its shared memory file are the owner's alone.
  const mode_t saved = umask(077);
  sqlite3* db = nullptr;
  // NOFOLLOW refuses a path that is a symbolic link. CREATE is added only for a missing file, so
  // it never meets READONLY, a pair SQLite does not accept.
  const int flags = SQLITE_OPEN_NOFOLLOW |
                    (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                    (exists ? 0 : SQLITE_OPEN_CREATE);
  const int status = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  // The umask belongs to the whole process, so it is put back before anything here can throw.
  umask(saved);
  if (status != SQLITE_OK) {
    const std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    // SQLite usually returns a handle even when opening fails, and it must be closed; the message
    // is copied first because it belongs to the handle. Closing null does nothing.
    sqlite3_close(db);
    throw UserBaseError(Kind::Unreadable, "cannot open the user base " + path + ": " + why);
  }
  auto base = std::make_unique<SqliteUserBase>(db, path);
  // `create` means that the file was missing, not that Create was asked for: an existing file with
  // users but no version is refused even then.
  base->prepare(!exists, readOnly);
  // A reader never writes, whatever the file's mode lets it do.
  if (readOnly) Execute(db, "PRAGMA query_only = ON");
  return base;
}

}  // namespace board
