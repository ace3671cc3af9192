/*
 * Keeps user accounts in a PostgreSQL database over one libpq connection. OpenPostgresUserBase
 * parses the URI, connects and lets prepare() check, make or upgrade the schema before the base is
 * handed out. After that the methods build their SQL and send it through run(), which returns an
 * owned result or turns the failure into a UserBaseError by way of fail(). Changes of several
 * statements sit in a Transaction, whose flag on the base also stops run() from reconnecting
 * halfway. Messages are cleared of the URI's passwords before they leave.
 */
#include "board/users/postgres_user_base.h"

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>

namespace board {

namespace {

using Kind = UserBaseError::Kind;

// Unless the URI names its own: how long a connection may take, and how long sent data may go
// unacknowledged (a database host gone from the network) before the node gives up.
constexpr const char* kConnectTimeoutSeconds = "10";
// In milliseconds, where the connection timeout above is in seconds: both come to ten seconds.
constexpr const char* kTcpUserTimeoutMs = "10000";
// Names compare in any case as ASCII, whatever the database's locale.
constexpr const char* kSameName = "lower(name COLLATE \"C\") = lower($1::text COLLATE \"C\")";
// A user's fields as UserOf reads them; a base of schema 1 has no real names.
constexpr const char* kColumns =
    "name, level, access_flags, birth, sex, value_a, value_b, settings_flags, id, real_name";
// The empty text stands in tenth place so that both lists have the same ten columns, and UserOf
// and kHashColumn work with either.
constexpr const char* kSchema1Columns =
    "name, level, access_flags, birth, sex, value_a, value_b, settings_flags, id, '' AS real_name";
// The ten fields take columns 0 to 9, so a hash selected after them is column 10. A field added to
// the lists moves it.
constexpr int kHashColumn = 10;  // after the fields, where a statement asks for the hash too

// SQLSTATE codes the base answers for.
constexpr std::string_view kUniqueViolation = "23505";
constexpr std::string_view kCheckViolation = "23514";
constexpr std::string_view kPrivilege = "42501";
// What a change meets in a session that setUpSession() made read-only.
constexpr std::string_view kReadOnly = "25006";
// prepare() depends on this one: it becomes Kind::Missing, by which a database without a base is
// told from one that fails.
constexpr std::string_view kNoTable = "42P01";

// Owns one PGresult and clears it once. Moving empties the source, whose destructor then passes
// null to PQclear, which accepts it. The pointer may be null from the start, when libpq had no
// memory for a result, so run() tests get() before anything reads rows.
class Result {
 public:
  explicit Result(PGresult* result) : result_(result) {}
  ~Result() { PQclear(result_); }
  Result(Result&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  PGresult* get() const { return result_; }
  int rows() const { return PQntuples(result_); }
  std::string text(int row, int column) const { return PQgetvalue(result_, row, column); }
  // Results come as text, so numbers are parsed here. An SQL null reads as the empty text and
  // gives 0, which schemaVersion() uses.
  int64_t integer(int row, int column) const {
    return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10);
  }
  // The rows a change touched.
  long changed() const { return std::strtol(PQcmdTuples(result_), nullptr, 10); }

 private:
  PGresult* result_;
};

// libpq's text on one line.
std::string OneLine(std::string text) {
  // Line breaks and tabs count as spaces, a run of spaces shrinks to one, and leading ones are
  // dropped because the line is still empty: "ERROR:  a\n\tb\n" becomes "ERROR: a b".
  std::string line;
  for (const char c : text) {
    const char shown = (c == '\n' || c == '\t' || c == '\r') ? ' ' : c;
    if (shown == ' ' && (line.empty() || line.back() == ' ')) continue;
    line.push_back(shown);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// "1990-05-07" gives 1990, 5 and 7. Text without three numbers gives a default Date, not one
// filled in halfway.
Date DateOf(const std::string& text) {
  Date date;
  if (std::sscanf(text.c_str(), "%d-%d-%d", &date.year, &date.month, &date.day) != 3) return {};
  return date;
}

// Reads by position, so the order here must match kColumns and kSchema1Columns. The narrowing
// casts of the numeric fields fit the CHECK ranges that prepare() puts on the columns, such as 0
// to 65535 for a uint16_t.
User UserOf(const Result& result, int row) {
  User user;
  user.name = result.text(row, 0);
  user.level = static_cast<uint16_t>(result.integer(row, 1));
  user.accessFlags = static_cast<uint32_t>(result.integer(row, 2));
  user.birth = DateOf(result.text(row, 3));
  user.sex = static_cast<uint8_t>(result.integer(row, 4));
  user.valueA = static_cast<uint16_t>(result.integer(row, 5));
  user.valueB = static_cast<uint16_t>(result.integer(row, 6));
  user.settingsFlags = static_cast<uint32_t>(result.integer(row, 7));
  user.id = static_cast<uint32_t>(result.integer(row, 8));
  user.real = result.text(row, 9);
  return user;
}

using Params = std::vector<std::optional<std::string>>;

// Element i is parameter $i+1, so the hash at index 8 is $9. The id is left out: the database
// generates it, and no statement here sets it.
Params FieldsOf(const User& user) {
  return {user.name,
          std::to_string(user.level),
          std::to_string(user.accessFlags),
          DateText(user.birth),
          std::to_string(user.sex),
          std::to_string(user.valueA),
          std::to_string(user.valueB),
          std::to_string(user.settingsFlags),
          std::nullopt,  // $9: the password hash, where a statement sets it
          user.real};
}

// Owns the connection from construction until PQfinish, so an instance that never gets through
// prepare() still closes it.
class PostgresUserBase final : public UserBase {
 public:
  PostgresUserBase(PGconn* connection, std::string shown, std::vector<std::string> secrets,
                   bool readOnly)
      : connection_(connection),
        shown_(std::move(shown)),
        secrets_(std::move(secrets)),
        readOnly_(readOnly) {}
  ~PostgresUserBase() override { PQfinish(connection_); }

  const std::string& where() const override { return shown_; }
  // Sets the session up, checks the schema version; with `create` makes the tables.
  void prepare(bool create);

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
  // Transaction needs the private run(), the connection for its ROLLBACK, and inTransaction_.
  friend class Transaction;
  // Runs one statement with text parameters; throws UserBaseError when it fails. Outside a
  // transaction a connection that the server closed is made again once and the statement run
  // again: a node's reads, after a restart of the database.
  Result run(const char* sql, const Params& params = {}) const;
  void setUpSession() const;
  int schemaVersion() const;
  [[noreturn]] void fail(const PGresult* result) const;
  std::string said(const PGresult* result) const;
  void changeOne(const char* sql, const Params& params, std::string_view name);

  PGconn* connection_;
  std::string shown_;
  // Passwords that said() removes from libpq's messages before they go into an exception.
  std::vector<std::string> secrets_;
  bool readOnly_;
  // Set between BEGIN and the end of the transaction. While it is set run() does not reconnect: a
  // new connection would have lost the statements before, and the rest would run outside any
  // transaction.
  mutable bool inTransaction_ = false;
  // prepare() changes it to kSchema1Columns when a reader opens a base of schema 1.
  const char* columns_ = kColumns;
};

// BEGIN ... COMMIT, rolled back when anything in between throws.
class Transaction {
 public:
  // The flag goes up only after BEGIN has succeeded, so BEGIN itself may still reconnect: nothing
  // has been done yet that could be lost.
  explicit Transaction(PostgresUserBase& base) : base_(base) {
    base.run("BEGIN");
    base.inTransaction_ = true;
  }
  ~Transaction() {
    if (done_) return;
    // Sent directly and its result ignored, because run() throws on failure, and a throw from a
    // destructor during unwinding would end the program.
    PQclear(PQexec(base_.connection_, "ROLLBACK"));
    base_.inTransaction_ = false;
  }
  void commit() {
    // Runs with the flag still set, so a COMMIT whose connection drops is not sent again on a new
    // one. If it throws, done_ stays false and the destructor rolls back and lowers the flag.
    base_.run("COMMIT");
    base_.inTransaction_ = false;
    done_ = true;
  }

 private:
  PostgresUserBase& base_;
  bool done_ = false;
};

// Takes the first text that is not empty: the server's primary message, then the connection's own
// error, then "no answer". A null result is allowed.
std::string PostgresUserBase::said(const PGresult* result) const {
  std::string text;
  if (result)
    if (const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)) text = primary;
  if (text.empty()) text = PQerrorMessage(connection_);
  if (text.empty()) text = "no answer";
  return WithoutSecrets(OneLine(text), secrets_);
}

// The connection is tested before the SQLSTATE, since after a loss there may be no result and so
// no state. `state` points into the result, which the caller has to keep alive during the call. A
// state without a case of its own ends as Failed.
void PostgresUserBase::fail(const PGresult* result) const {
  const char* field = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const std::string_view state = field ? field : "";
  const std::string why = said(result);
  if (PQstatus(connection_) == CONNECTION_BAD)
    throw UserBaseError(Kind::Unreachable, "lost the user base " + shown_ + ": " + why);
  if (state == kPrivilege)
    throw UserBaseError(Kind::Forbidden,
                        "the role may not read or change the user base " + shown_ +
                            " as asked: " + why +
                            " (a node's role needs SELECT on lightbar_users and lightbar_schema; "
                            "the role of `lightbar user`, INSERT, UPDATE and DELETE too)");
  if (state == kReadOnly)
    throw UserBaseError(Kind::Forbidden, "the user base " + shown_ + " is open to read: " + why);
  if (state == kUniqueViolation)
    throw UserBaseError(Kind::NameTaken, "the user base " + shown_ + ": " + why);
  if (state == kCheckViolation)
    throw UserBaseError(Kind::BadValue, "the user base " + shown_ + ": " + why);
  if (state == kNoTable)
    throw UserBaseError(Kind::Missing, "there is no user base in " + shown_ +
                                           " (or the role may not use its schema): " + why);
  throw UserBaseError(Kind::Failed, "the user base " + shown_ + ": " + why);
}

Result PostgresUserBase::run(const char* sql, const Params& params) const {
  std::vector<const char*> values;
  // The pointers go into `params`, which outlives the loop. An empty optional becomes a null
  // pointer, which libpq sends as SQL NULL; update() uses this to leave the hash alone.
  for (const auto& param : params) values.push_back(param ? param->c_str() : nullptr);
  // `again` is true only on the first pass and outside a transaction. `continue` passes through
  // `again = false`, so a statement is sent twice at most.
  for (bool again = !inTransaction_;; again = false) {
    Result result(PQexecParams(connection_, sql, static_cast<int>(values.size()), nullptr,
                               values.data(), nullptr, nullptr, 0));
    // No result at all counts as a fatal error.
    const ExecStatusType status = result.get() ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
    if (again && PQstatus(connection_) == CONNECTION_BAD) {
      PQreset(connection_);
      if (PQstatus(connection_) == CONNECTION_OK) {
        // PQreset starts a fresh session without the earlier SET, so a reader must be made
        // read-only again before the statement is repeated.
        setUpSession();
        continue;
      }
    }
    // Always throws, so the loop goes round again only by the `continue` above.
    fail(result.get());
  }
}

void PostgresUserBase::setUpSession() const {
  // A reader's session refuses every change, whatever its role's grants.
  if (!readOnly_) return;
  // Uses PQexec and not run(), because run() calls this function after a reconnect and would
  // otherwise come back to itself.
  Result result(PQexec(connection_, "SET default_transaction_read_only = on"));
  if (!result.get() || PQresultStatus(result.get()) != PGRES_COMMAND_OK) fail(result.get());
}

int PostgresUserBase::schemaVersion() const {
  // On an empty table max() still returns one row, holding null, which integer() reads as 0: the
  // same number prepare() uses for having no schema.
  return static_cast<int>(run("SELECT max(version) FROM lightbar_schema").integer(0, 0));
}

// Must succeed before the base is used. Version 0 means no schema, kSchemaVersion one that needs
// nothing, a higher one is refused, and one in between is upgraded by a writer or read as it is by
// a reader.
void PostgresUserBase::prepare(bool create) {
  setUpSession();
  int version = 0;
  try {
    version = schemaVersion();
  } catch (const UserBaseError& error) {
    // A missing table is no error when the base may be made: version stays 0.
    if (error.kind != Kind::Missing || !create) throw;
  }
  // Captures `version` by reference, so the second call, under the lock, judges the number read
  // there.
  const auto refuseNewer = [&] {
    if (version > kSchemaVersion)
      throw UserBaseError(Kind::NewerSchema,
                          "the user base " + shown_ + " is of a newer version (schema " +
                              std::to_string(version) + "); this program knows schema " +
                              std::to_string(kSchemaVersion));
  };
  refuseNewer();
  if (version == kSchemaVersion) return;
  if (version == 0 && !create)
    throw UserBaseError(Kind::Unreadable, "the user base " + shown_ + " has no schema version");
  // A reader changes nothing: a base of schema 1 is read as it is, without real names.
  if (readOnly_) {
    // Version 0 cannot get here: a reader does not ask to create, so it was refused above.
    columns_ = kSchema1Columns;
    return;
  }
  Transaction transaction(*this);
  // Two sysops making or bringing up the base at once: one does it, the other finds it done.
  run("SELECT pg_advisory_xact_lock(hashtext('lightbar_users'))");
  // Asks whether the table exists instead of catching the error as above: inside a transaction a
  // failed statement makes PostgreSQL refuse the ones that follow.
  if (run("SELECT to_regclass('lightbar_schema') IS NOT NULL").text(0, 0) == "t") {
    version = schemaVersion();
    refuseNewer();
    // Leaving without commit() rolls back, which changes nothing here and releases the advisory
    // lock.
    if (version == kSchemaVersion) return;
  }
  if (version == 0) {
    // The ranges are those of User's fields: 255, 65535 and 4294967295 are the largest 8, 16 and
    // 32 bit unsigned values. The flags are bigint because PostgreSQL's integer is signed and ends
    // at 2147483647.
    run("CREATE TABLE IF NOT EXISTS lightbar_users ("
        " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
        " name text NOT NULL CHECK (length(name) BETWEEN 1 AND 35),"
        " level integer NOT NULL CHECK (level BETWEEN 0 AND 65535),"
        " access_flags bigint NOT NULL CHECK (access_flags BETWEEN 0 AND 4294967295),"
        " birth text NOT NULL,"
        " sex integer NOT NULL CHECK (sex BETWEEN 0 AND 255),"
        " value_a integer NOT NULL CHECK (value_a BETWEEN 0 AND 65535),"
        " value_b integer NOT NULL CHECK (value_b BETWEEN 0 AND 65535),"
        " settings_flags bigint NOT NULL CHECK (settings_flags BETWEEN 0 AND 4294967295),"
        " password_hash text NOT NULL,"
        " real_name text NOT NULL DEFAULT '' CHECK (length(real_name) <= 35))");
    // Built on the same expression as kSameName, so it can serve the lookups by name as well as
    // refuse "ANN" beside "ann".
    run("CREATE UNIQUE INDEX IF NOT EXISTS lightbar_users_name"
        " ON lightbar_users (lower(name COLLATE \"C\"))");
    run("CREATE TABLE IF NOT EXISTS lightbar_schema (version integer NOT NULL)");
    run("INSERT INTO lightbar_schema (version) SELECT $1::integer"
        " WHERE NOT EXISTS (SELECT 1 FROM lightbar_schema)",
        {std::to_string(kSchemaVersion)});
  } else {
    // Rows already there get the empty real name from the default.
    run("ALTER TABLE lightbar_users ADD COLUMN IF NOT EXISTS"
        " real_name text NOT NULL DEFAULT '' CHECK (length(real_name) <= 35)");
    run("UPDATE lightbar_schema SET version = $1::integer", {std::to_string(kSchemaVersion)});
  }
  // Tables, index and version number appear together or not at all, as PostgreSQL's DDL is
  // transactional.
  transaction.commit();
}

// All or nothing: every account is checked before the transaction starts, and a failed insert
// undoes the ones before it.
void PostgresUserBase::addAll(const std::vector<Account>& accounts) {
  for (const Account& account : accounts)
    if (const std::string why = CheckUser(account.user); !why.empty())
      throw UserBaseError(Kind::BadValue, "'" + account.user.name + "': " + why);
  Transaction transaction(*this);
  for (const Account& account : accounts) {
    Params params = FieldsOf(account.user);
    // Fills $9, which FieldsOf leaves null and the column does not accept as null.
    params[8] = account.passwordHash;
    try {
      run("INSERT INTO lightbar_users (name, level, access_flags, birth, sex, value_a, value_b,"
          " settings_flags, password_hash, real_name)"
          " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)",
          params);
    } catch (const UserBaseError& error) {
      // The unique index also catches two equal names within the list. The message is replaced by
      // one that gives the name; other errors pass unchanged.
      if (error.kind != Kind::NameTaken) throw;
      throw UserBaseError(Kind::NameTaken, "the name '" + account.user.name + "' is taken");
    }
  }
  transaction.commit();
}

// Needs a statement that picks its row by name. The count is of matched rows, so an update that
// writes the same values again still counts, and zero means the name is unknown.
void PostgresUserBase::changeOne(const char* sql, const Params& params, std::string_view name) {
  // One statement is one transaction.
  if (run(sql, params).changed() == 0)
    throw UserBaseError(Kind::UnknownName, "there is no user '" + std::string(name) + "'");
}

// The name only picks the row and its stored spelling stays. Without a hash $9 is null, and
// coalesce keeps the old one.
void PostgresUserBase::update(const User& user, const std::optional<std::string>& passwordHash) {
  if (const std::string why = CheckRealName(user.real); !why.empty())
    throw UserBaseError(Kind::BadValue, "'" + user.name + "': " + why);
  Params params = FieldsOf(user);
  params[8] = passwordHash;
  changeOne((std::string("UPDATE lightbar_users SET level = $2, access_flags = $3, birth = $4,"
                         " sex = $5, value_a = $6, value_b = $7, settings_flags = $8,"
                         " real_name = $10,"
                         " password_hash = coalesce($9, password_hash) WHERE ") +
             kSameName)
                .c_str(),
            params, user.name);
}

void PostgresUserBase::setPasswordHash(std::string_view name, const std::string& passwordHash) {
  // The parameters are numbered for this statement alone: $2 is the hash here, not the level as in
  // FieldsOf.
  changeOne(
      (std::string("UPDATE lightbar_users SET password_hash = $2 WHERE ") + kSameName).c_str(),
      {std::string(name), passwordHash}, name);
}

void PostgresUserBase::remove(std::string_view name) {
  changeOne((std::string("DELETE FROM lightbar_users WHERE ") + kSameName).c_str(),
            {std::string(name)}, name);
}

std::optional<User> PostgresUserBase::find(std::string_view name) const {
  const Result result =
      run((std::string("SELECT ") + columns_ + " FROM lightbar_users WHERE " + kSameName).c_str(),
          {std::string(name)});
  // The unique index allows one match at most, so row 0 is the whole answer.
  if (result.rows() == 0) return std::nullopt;
  return UserOf(result, 0);
}

std::optional<std::string> PostgresUserBase::passwordHash(std::string_view name) const {
  const Result result =
      run((std::string("SELECT password_hash FROM lightbar_users WHERE ") + kSameName).c_str(),
          {std::string(name)});
  if (result.rows() == 0) return std::nullopt;
  return result.text(0, 0);
}

std::vector<User> PostgresUserBase::list() const {
  std::vector<User> users;
  // The hashes are fetched too and dropped here; only the User part is moved out.
  for (Account& account : accounts()) users.push_back(std::move(account.user));
  return users;
}

std::vector<Account> PostgresUserBase::accounts() const {
  // Sorted by the lower-cased name in the "C" collation, so the order does not depend on the
  // database's locale.
  const Result result = run((std::string("SELECT ") + columns_ +
                             ", password_hash FROM lightbar_users"
                             " ORDER BY lower(name COLLATE \"C\")")
                                .c_str());
  std::vector<Account> accounts;
  for (int row = 0; row < result.rows(); ++row)
    accounts.push_back({UserOf(result, row), result.text(row, kHashColumn)});
  return accounts;
}

size_t PostgresUserBase::count() const {
  return static_cast<size_t>(run("SELECT count(*) FROM lightbar_users").integer(0, 0));
}

}  // namespace

// Throws unless the connection stands and prepare() succeeds, so a caller never gets a base that
// is half set up.
std::unique_ptr<UserBase> OpenPostgresUserBase(const std::string& uri, UserBaseAccess access) {
  const std::string shown = HidePasswords(uri);
  std::vector<std::string> secrets = UriPasswords(uri);
  // libpq's reading of the URI: its complaint may quote the URI, so it is shown without them.
  char* complaint = nullptr;
  PQconninfoOption* options = PQconninfoParse(uri.c_str(), &complaint);
  if (!options) {
    const std::string why = complaint ? OneLine(complaint) : "out of memory";
    // The complaint is libpq's allocation, freed once its text has been copied.
    PQfreemem(complaint);
    throw UserBaseError(Kind::BadValue, "the user base " + shown + " is not a URI libpq reads: " +
                                            WithoutSecrets(why, secrets));
  }
  // The array ends at a null keyword. libpq has decoded percent escapes here, so for p%40ss in the
  // URI this adds p@ss, the form its messages could carry. Empty values are skipped.
  for (const PQconninfoOption* option = options; option->keyword; ++option)
    if (std::string_view(option->keyword) == "password" && option->val && *option->val)
      secrets.emplace_back(option->val);
  PQconninfoFree(options);

  // libpq takes these in order and a later value wins. With dbname last, the settings in the URI
  // override the defaults before it.
  const char* keywords[] = {"connect_timeout", "tcp_user_timeout", "application_name", "dbname",
                            nullptr};
  const char* values[] = {kConnectTimeoutSeconds, kTcpUserTimeoutMs, "lightbar", uri.c_str(),
                          nullptr};
  // The last argument makes libpq expand dbname as a connection string. A failed connection still
  // returns an object; null means only that memory ran out.
  PGconn* connection = PQconnectdbParams(keywords, values, 1);
  if (!connection) throw UserBaseError(Kind::Failed, "the user base " + shown + ": out of memory");
  // Notices ("already exists, skipping") are not the log's business.
  PQsetNoticeProcessor(
      connection, [](void*, const char*) {}, nullptr);
  // The base takes the connection over before its status is looked at, so the throw below also
  // closes it.
  auto base = std::make_unique<PostgresUserBase>(connection, shown, secrets,
                                                 access == UserBaseAccess::ReadOnly);
  if (PQstatus(connection) != CONNECTION_OK)
    throw UserBaseError(Kind::Unreachable,
                        "cannot connect to the user base " + shown + ": " +
                            WithoutSecrets(OneLine(PQerrorMessage(connection)), secrets));
  base->prepare(access == UserBaseAccess::Create);
  return base;
}

}  // namespace board
