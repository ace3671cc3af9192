// The user base in PostgreSQL against a server of the test's own: the same rules as SQLite's,
// read-only readers, clear errors that never hold a password, the copy, and both back ends'
// bases of the first schema brought up to the real names.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <functional>
#include <stdexcept>

#include "board/users/password.h"
#include "board/users/user_base.h"
#include "support/run_program.h"
#include "users/postgres_server.h"
#include "users/user_base_fixture.h"

namespace {

using board::User;
using board::UserBase;
using board::UserBaseAccess;
using board::UserBaseError;
using board::UserBaseLocation;
using Kind = UserBaseError::Kind;

// Both passwords go unescaped into SQL quotes and into URIs, so they may hold no quote, @ or %.
constexpr const char* kWriterPassword = "writer-Pw-1";
constexpr const char* kNodePassword = "node-Pw-2";

// A database of the README's form: the writer owns it and the tables it makes, which the
// nodes' role may only read.
void MakeDatabase(const test::PostgresServer& server, const std::string& name) {
  // PostgresServer has already made lightbar. Another database is created from postgres, since it
  // cannot be connected to before it exists.
  if (name != "lightbar") server.sql("CREATE DATABASE " + name, "postgres");
  server.sql("ALTER DATABASE " + name + " OWNER TO lightbar_writer", name);
  // Takes away what all roles get by default, so that a role reaches the schema by a grant named
  // here and not through PUBLIC.
  server.sql("REVOKE ALL ON SCHEMA public FROM PUBLIC", name);
  server.sql("GRANT USAGE, CREATE ON SCHEMA public TO lightbar_writer", name);
  server.sql("GRANT USAGE ON SCHEMA public TO lightbar_node", name);
  // Default privileges reach tables made later and leave existing ones alone, so this must run
  // before the writer first opens the base with Create. They cover the tables that lightbar_writer
  // itself makes.
  server.sql(
      "ALTER DEFAULT PRIVILEGES FOR ROLE lightbar_writer IN SCHEMA public "
      "GRANT SELECT ON TABLES TO lightbar_node",
      name);
}

// The roles of the README: a writer that owns the tables, and nodes that may only read them.
void MakeRoles(const test::PostgresServer& server) {
  // Roles belong to the whole cluster, so they are made once, and before MakeDatabase, whose
  // grants name them.
  server.sql(std::string("CREATE ROLE lightbar_writer LOGIN PASSWORD '") + kWriterPassword + "'");
  server.sql(std::string("CREATE ROLE lightbar_node LOGIN PASSWORD '") + kNodePassword + "'");
  server.sql("CREATE ROLE nobody_else LOGIN PASSWORD 'other-Pw-3'");
  MakeDatabase(server, "lightbar");
  // Lets this role past the schema, so that its failure comes from the tables it may not read.
  server.sql("GRANT USAGE ON SCHEMA public TO nobody_else");  // but no table's SELECT
}

UserBaseLocation Postgres(const std::string& uri) {
  std::string why;
  // uri must be one that ParseUserBaseUrl accepts, because its result is dereferenced at once.
  return *board::ParseUserBaseUrl(uri, why);
}

// Every bit of the settings set: the database must keep them all.
User Alice() {
  // 0xFFFFFFFF is 4294967295, beyond a signed 32-bit column, so a back end that stores the flags
  // too narrowly shows up.
  User alice = test::Alice(0xFFFFFFFF);
  alice.real = "Alice Liddell";
  return alice;
}

// Runs SQL as `uri`'s role; the first row's first value ("" for none). Throws with the server's
// message.
std::string PostgresValue(const std::string& uri, const std::string& sql) {
  // A failed connection needs no check of its own: PQexec then returns null, PQresultStatus of
  // null is PGRES_FATAL_ERROR, and the function throws. Value and message are copied before
  // PQclear and PQfinish free them.
  PGconn* connection = PQconnectdb(uri.c_str());
  PGresult* result = PQexec(connection, sql.c_str());
  const ExecStatusType status = PQresultStatus(result);
  const std::string value =
      status == PGRES_TUPLES_OK && PQntuples(result) > 0 ? PQgetvalue(result, 0, 0) : "";
  const std::string why = PQerrorMessage(connection);
  PQclear(result);
  PQfinish(connection);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    throw std::runtime_error(sql + ": " + why);
  return value;
}

// sqlite3_exec runs all statements in the string and calls the lambda for each row, so the last
// row's first value is kept, where PostgresValue keeps the first row's. The queries here give at
// most one row, so the two agree. NULL becomes "".
std::string SqliteValue(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  // Creates the file if there is none, which is how the base of the first schema comes to be.
  sqlite3_open(path.c_str(), &db);
  std::string value;
  char* message = nullptr;
  const int status = sqlite3_exec(
      db, sql.c_str(),
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) = values[0] ? values[0] : "";
        return 0;
      },
      &value, &message);
  const std::string why = message ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  if (status != SQLITE_OK) throw std::runtime_error(sql + ": " + why);
  return value;
}

// The first schema's tables, as the program of that version made them, with one user.
constexpr const char* kSqliteSchema1 =
    "CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE,"
    " level INTEGER NOT NULL CHECK (level BETWEEN 0 AND 65535), access_flags INTEGER NOT NULL,"
    " birth TEXT NOT NULL, sex INTEGER NOT NULL CHECK (sex BETWEEN 0 AND 255),"
    " value_a INTEGER NOT NULL, value_b INTEGER NOT NULL, settings_flags INTEGER NOT NULL,"
    " password_hash TEXT NOT NULL);"
    "INSERT INTO users (name, level, access_flags, birth, sex, value_a, value_b, settings_flags,"
    " password_hash) VALUES ('Alice', 20, 1, '1990-07-04', 2, 3, 4, 8192, 'old-hash');"
    "PRAGMA user_version = 1;";
// The same user and columns as in SQLite, but the table has another name, and the version stands
// in a table of its own where SQLite uses user_version. The index on lower(name) does the work of
// COLLATE NOCASE: Alice and ALICE both become alice, so they cannot both be added.
constexpr const char* kPostgresSchema1 =
    "CREATE TABLE lightbar_users (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    " name text NOT NULL CHECK (length(name) BETWEEN 1 AND 35),"
    " level integer NOT NULL CHECK (level BETWEEN 0 AND 65535),"
    " access_flags bigint NOT NULL CHECK (access_flags BETWEEN 0 AND 4294967295),"
    " birth text NOT NULL, sex integer NOT NULL CHECK (sex BETWEEN 0 AND 255),"
    " value_a integer NOT NULL CHECK (value_a BETWEEN 0 AND 65535),"
    " value_b integer NOT NULL CHECK (value_b BETWEEN 0 AND 65535),"
    " settings_flags bigint NOT NULL CHECK (settings_flags BETWEEN 0 AND 4294967295),"
    " password_hash text NOT NULL);"
    "CREATE UNIQUE INDEX lightbar_users_name ON lightbar_users (lower(name COLLATE \"C\"));"
    "CREATE TABLE lightbar_schema (version integer NOT NULL);"
    "INSERT INTO lightbar_schema VALUES (1);"
    "INSERT INTO lightbar_users (name, level, access_flags, birth, sex, value_a, value_b,"
    " settings_flags, password_hash) VALUES ('Alice', 20, 1, '1990-07-04', 2, 3, 4, 8192,"
    " 'old-hash');";

TEST(UserBaseBackEnds, SqliteAndPostgresKeepTheSameRules) {
  // Comes before the server is made, since its constructor needs the programs this looks for.
  LIGHTBAR_NEED_POSTGRES();
  test::PostgresServer server;
  MakeRoles(server);
  test::TempDir state;
  // SQLite's writer and reader open the same file, so the access asked for is what holds the
  // reader back; in PostgreSQL the reader also logs in as a role with no right to write.
  struct Case {
    const char* name;
    UserBaseLocation writer;
    UserBaseLocation reader;
  } cases[] = {
      {"sqlite", board::DefaultUserBase(state.path()), board::DefaultUserBase(state.path())},
      {"postgresql", Postgres(server.uri("lightbar_writer", kWriterPassword)),
       Postgres(server.uri("lightbar_node", kNodePassword))},
  };
  for (const Case& c : cases) {
    auto base = board::OpenUserBase(c.writer, UserBaseAccess::Create);
    base->add(Alice(), board::HashPassword("s3cret-pass"));
    User bob;
    bob.name = "bob";
    // "h" stands where a hash belongs; bob does not log in here, so any text will do.
    base->add(bob, "h");
    const auto found = base->find("aLiCe");
    ASSERT_TRUE(found) << "case " << c.name;
    EXPECT_EQ(found->name, "Alice") << "case " << c.name;
    EXPECT_EQ(found->level, 20) << "case " << c.name;
    // The highest bit is set: 0x80000001 is 2147483649, which a signed 32-bit integer cannot hold.
    EXPECT_EQ(found->accessFlags, 0x80000001u) << "case " << c.name;
    EXPECT_EQ(board::DateText(found->birth), "1990-07-04") << "case " << c.name;
    EXPECT_EQ(found->sex, 2) << "case " << c.name;
    EXPECT_EQ(found->valueA, 3) << "case " << c.name;
    EXPECT_EQ(found->valueB, 65535) << "case " << c.name;
    EXPECT_EQ(found->settingsFlags, 0xFFFFFFFFu) << "case " << c.name;
    EXPECT_EQ(found->real, "Alice Liddell") << "case " << c.name;
    EXPECT_EQ(base->find("bob")->real, "") << "case " << c.name << ": none given";
    // Each user a record number of its own (a door's user record), the same at each look.
    const auto bobFound = base->find("bob");
    ASSERT_TRUE(bobFound) << "case " << c.name;
    EXPECT_GT(found->id, 0u) << "case " << c.name;
    EXPECT_GT(bobFound->id, 0u) << "case " << c.name;
    EXPECT_NE(found->id, bobFound->id) << "case " << c.name;
    EXPECT_EQ(base->list().front().id, found->id) << "case " << c.name;
    EXPECT_EQ(board::ProfileOf(*bobFound, 3, 38400).userRecord, bobFound->id) << "case " << c.name;
    User other = Alice();
    // Differs from the stored Alice in case alone and must count as the same name.
    other.name = "ALICE";
    EXPECT_EQ(test::UserBaseErrorOf([&] { base->add(other, "h"); }).kind, Kind::NameTaken)
        << "case " << c.name;
    // A batch with one name taken adds none of its users.
    EXPECT_EQ(test::UserBaseErrorOf([&] {
                base->addAll({{test::NamedUser("Carol"), "h"}, {test::NamedUser("BOB"), "h"}});
              }).kind,
              Kind::NameTaken)
        << "case " << c.name;
    // Carol stood before the taken name in the batch, so she would be here if users were kept one
    // by one.
    EXPECT_FALSE(base->find("carol")) << "case " << c.name;
    other.name = "Nobody";
    EXPECT_EQ(test::UserBaseErrorOf([&] { base->update(other); }).kind, Kind::UnknownName)
        << "case " << c.name;
    EXPECT_EQ(test::UserBaseErrorOf([&] { base->remove("nobody"); }).kind, Kind::UnknownName)
        << "case " << c.name;
    EXPECT_EQ(test::UserBaseErrorOf([&] { base->setPasswordHash("nobody", "h"); }).kind,
              Kind::UnknownName)
        << "case " << c.name;
    // Empty, a leading space, a control character, and 40 characters where the schema above allows
    // 35.
    for (const char* bad : {"", " lead", "tab\there", "a-name-that-is-far-too-long-for-the-host"}) {
      other.name = bad;
      EXPECT_EQ(test::UserBaseErrorOf([&] { base->add(other, "h"); }).kind, Kind::BadValue)
          << "case " << c.name << " '" << bad << "'";
    }
    // A real name keeps a name's rules, but may be empty; a bad one changes nothing.
    for (const char* bad : {"trail ", "tab\there", "a-real-name-far-too-long-for-the-host",
                            "B\xc3\xb6"
                            "b"}) {
      // The last literal above is split because b is a hex digit: joined, \xb6b would read as one
      // escape. other starts afresh from Alice, so the real name is the one thing wrong with it.
      other = Alice();
      other.name = "Erin";
      other.real = bad;
      EXPECT_EQ(test::UserBaseErrorOf([&] { base->add(other, "h"); }).kind, Kind::BadValue)
          << "case " << c.name << " '" << bad << "'";
      // This name exists, so the update cannot fail as UnknownName and must be refused for the
      // real name.
      other.name = "alice";
      EXPECT_EQ(test::UserBaseErrorOf([&] { base->update(other); }).kind, Kind::BadValue)
          << "case " << c.name << " '" << bad << "'";
    }
    EXPECT_FALSE(base->find("erin")) << "case " << c.name;
    EXPECT_EQ(base->find("alice")->real, "Alice Liddell") << "case " << c.name;
    User changed = Alice();
    // Lower case finds the user but must not rename her: the stored spelling stays Alice.
    changed.name = "alice";
    changed.level = 99;
    changed.real = "";
    base->update(changed, std::string("new-hash"));
    EXPECT_EQ(base->find("ALICE")->level, 99) << "case " << c.name;
    EXPECT_EQ(base->find("ALICE")->real, "") << "case " << c.name << ": cleared";
    EXPECT_EQ(base->find("ALICE")->name, "Alice") << "case " << c.name;
    EXPECT_EQ(base->passwordHash("alice"), "new-hash") << "case " << c.name;
    base->setPasswordHash("ALICE", board::HashPassword("other-pass"));
    const auto accounts = base->accounts();
    ASSERT_EQ(accounts.size(), 2u) << "case " << c.name;
    EXPECT_EQ(accounts[0].user.name, "Alice") << "case " << c.name;
    EXPECT_EQ(accounts[1].user.name, "bob") << "case " << c.name << ": by name in any case";
    EXPECT_TRUE(accounts[0].passwordHash.starts_with("$argon2id$")) << "case " << c.name;

    // A reader sees each change at once, and may change nothing.
    auto reader = board::OpenUserBase(c.reader, UserBaseAccess::ReadOnly);
    EXPECT_TRUE(board::Authenticate(*reader, "alice", "other-pass")) << "case " << c.name;
    EXPECT_FALSE(board::Authenticate(*reader, "alice", "s3cret-pass")) << "case " << c.name;
    EXPECT_FALSE(board::Authenticate(*reader, "nobody", "other-pass")) << "case " << c.name;
    base->remove("BOB");
    // The reader was opened before the removal, so this fails if it answers from a copy made at
    // opening.
    EXPECT_FALSE(reader->find("bob")) << "case " << c.name;
    // Each write is one that the writer could make: Dave is new and alice exists. The refusal must
    // therefore come from the access, not from the values.
    const std::function<void()> writes[] = {
        [&] { reader->add(test::NamedUser("Dave"), "h"); },
        [&] { reader->update(changed); },
        [&] { reader->setPasswordHash("alice", "h"); },
        [&] { reader->remove("alice"); },
    };
    for (const auto& write : writes)
      EXPECT_EQ(test::UserBaseErrorOf(write).kind, Kind::Forbidden) << "case " << c.name;
    EXPECT_EQ(base->count(), 1u) << "case " << c.name;
    EXPECT_EQ(base->find("alice")->level, 99) << "case " << c.name;
  }
}

// A base of the first schema: its readers read it as it is (no real names), and the first
// opening to write adds the column, empty, keeping every user and hash; once a newer schema is
// there, neither opening takes it.
TEST(UserBaseBackEnds, ABaseOfTheFirstSchemaGainsTheRealNameWhenOpenedToWrite) {
  LIGHTBAR_NEED_POSTGRES();
  test::PostgresServer server;
  MakeRoles(server);
  test::TempDir state;
  // The file that DefaultUserBase opens in this directory, so that SqliteValue works on the same
  // base.
  const std::string path = state.file("users.db");
  const std::string writerUri = server.uri("lightbar_writer", kWriterPassword);
  // sql and version go round the code under test, so the schema is checked by plain queries and
  // not by what UserBase says of it.
  struct Case {
    const char* name;
    UserBaseLocation writer;
    UserBaseLocation reader;
    std::function<std::string(const std::string&)> sql;  // as the base's owner
    const char* table;
    const char* version;  // the query of the schema version
  } cases[] = {
      {"sqlite", board::DefaultUserBase(state.path()), board::DefaultUserBase(state.path()),
       [&](const std::string& sql) { return SqliteValue(path, sql); }, "users",
       "PRAGMA user_version"},
      {"postgresql", Postgres(writerUri), Postgres(server.uri("lightbar_node", kNodePassword)),
       [&](const std::string& sql) { return PostgresValue(writerUri, sql); }, "lightbar_users",
       "SELECT max(version) FROM lightbar_schema"},
  };
  for (const Case& c : cases) {
    // std::string makes this compare text, not pointers. In PostgreSQL the tables are made as
    // lightbar_writer, so the default privileges give the nodes' role its SELECT.
    c.sql(c.name == std::string("sqlite") ? kSqliteSchema1 : kPostgresSchema1);
    const std::string realName = std::string("SELECT real_name FROM ") + c.table;
    auto reader = board::OpenUserBase(c.reader, UserBaseAccess::ReadOnly);
    ASSERT_TRUE(reader->find("alice")) << "case " << c.name;
    EXPECT_EQ(reader->find("alice")->real, "") << "case " << c.name;
    EXPECT_EQ(reader->accounts().at(0).passwordHash, "old-hash") << "case " << c.name;
    EXPECT_EQ(c.sql(c.version), "1") << "case " << c.name << ": a reader changed the base";
    // Throws as long as the column is missing, which proves that reading did not add it.
    EXPECT_THROW(c.sql(realName), std::runtime_error) << "case " << c.name;

    // ReadWrite is enough to bring the schema from 1 to 2; Create is not needed.
    auto writer = board::OpenUserBase(c.writer, UserBaseAccess::ReadWrite);
    EXPECT_EQ(c.sql(c.version), "2") << "case " << c.name;
    // One user, so one value; "" would also come back for NULL.
    EXPECT_EQ(c.sql(realName), "") << "case " << c.name << ": the column, empty";
    const auto alice = writer->find("ALICE");
    ASSERT_TRUE(alice) << "case " << c.name;
    EXPECT_EQ(alice->level, 20) << "case " << c.name;
    EXPECT_EQ(board::DateText(alice->birth), "1990-07-04") << "case " << c.name;
    EXPECT_EQ(alice->settingsFlags, 8192u) << "case " << c.name;
    EXPECT_EQ(writer->passwordHash("alice"), "old-hash") << "case " << c.name;
    User changed = *alice;
    changed.real = "Alice Liddell";
    writer->update(changed);
    writer->add(test::NamedUser("Bob"), "h");
    // The reader of before goes on reading; a reader of now sees the real name.
    EXPECT_TRUE(reader->find("bob")) << "case " << c.name;
    // Opened anew, because the first reader was opened when there was no such column.
    EXPECT_EQ(board::OpenUserBase(c.reader, UserBaseAccess::ReadOnly)->find("alice")->real,
              "Alice Liddell")
        << "case " << c.name;
    // Opening it again to write changes nothing more.
    EXPECT_EQ(board::OpenUserBase(c.writer, UserBaseAccess::Create)->count(), 2u)
        << "case " << c.name;
    EXPECT_EQ(c.sql(c.version), "2") << "case " << c.name;

    // One above the 2 that the opening wrote, so it stands for a base of a later program.
    c.sql(c.name == std::string("sqlite") ? "PRAGMA user_version = 3"
                                          : "UPDATE lightbar_schema SET version = 3");
    for (const UserBaseAccess access : {UserBaseAccess::ReadOnly, UserBaseAccess::ReadWrite}) {
      const UserBaseError error = test::UserBaseErrorOf([&] {
        board::OpenUserBase(access == UserBaseAccess::ReadOnly ? c.reader : c.writer, access);
      });
      EXPECT_EQ(error.kind, Kind::NewerSchema) << "case " << c.name << ": " << error.what();
    }
    // The refused openings must leave the number alone, not set it back to 2.
    EXPECT_EQ(c.sql(c.version), "3") << "case " << c.name;
  }
}

TEST(PostgresUserBase, SaysWhyItCannotOpenAndNeverShowsAPassword) {
  LIGHTBAR_NEED_POSTGRES();
  test::PostgresServer server;
  MakeRoles(server);
  // Stays without tables, because no opening with Create follows for it.
  MakeDatabase(server, "empty");
  // Makes the tables in lightbar, so that nobody_else fails on a right and not on a missing base.
  board::OpenUserBase(Postgres(server.uri("lightbar_writer", kWriterPassword)),
                      UserBaseAccess::Create)
      ->add(Alice(), "h");
  MakeDatabase(server, "newer");
  // Makes a whole base first; then the version alone is raised, to 9.
  board::OpenUserBase(Postgres(server.uri("lightbar_writer", kWriterPassword, "newer")),
                      UserBaseAccess::Create);
  server.sql("UPDATE lightbar_schema SET version = 9", "newer");
  // The directory exists but holds no socket, so nothing answers there.
  test::TempDir noServer;
  const std::string elsewhere = "postgresql://lightbar_node:" + std::string(kNodePassword) +
                                "@/lightbar?host=" + noServer.path();
  // Unreachable covers a login that fails as well as an absent server; Forbidden is for a role
  // that gets in but may not read.
  struct Case {
    const char* name;
    std::string uri;
    UserBaseAccess access;
    Kind kind;
    std::string message;
    // Two of these are awkward to hide: in Bad%zzPw the %zz is no valid percent escape, so libpq
    // cannot split the URI, and Param-Pw-8 stands after the ? and not before the @.
    std::string password;  // never in the message
  } cases[] = {
      {"no server there", elsewhere, UserBaseAccess::ReadOnly, Kind::Unreachable,
       "cannot connect to the user base", kNodePassword},
      {"a wrong password", server.uri("lightbar_node", "Wrong-Pw-9"), UserBaseAccess::ReadOnly,
       Kind::Unreachable, "password authentication failed", "Wrong-Pw-9"},
      {"a role without the grants", server.uri("nobody_else", "other-Pw-3"),
       UserBaseAccess::ReadOnly, Kind::Forbidden, "may not read", "other-Pw-3"},
      {"no tables yet", server.uri("lightbar_node", kNodePassword, "empty"),
       UserBaseAccess::ReadOnly, Kind::Missing, "there is no user base", kNodePassword},
      {"a newer schema", server.uri("lightbar_node", kNodePassword, "newer"),
       UserBaseAccess::ReadOnly, Kind::NewerSchema, "schema 9", kNodePassword},
      {"a URI libpq cannot read",
       "postgresql://lightbar_node:Bad%zzPw@/lightbar?host=" + server.socketDirectory(),
       UserBaseAccess::ReadOnly, Kind::BadValue, "not a URI libpq reads", "Bad%zzPw"},
      {"a password as a parameter",
       "postgresql://lightbar_node@/lightbar?host=" + server.socketDirectory() +
           "&password=Param-Pw-8",
       UserBaseAccess::ReadOnly, Kind::Unreachable, "password authentication failed", "Param-Pw-8"},
  };
  for (const Case& c : cases) {
    const UserBaseError error =
        test::UserBaseErrorOf([&] { board::OpenUserBase(Postgres(c.uri), c.access); });
    const std::string message = error.what();
    EXPECT_EQ(error.kind, c.kind) << "case " << c.name << ": " << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << "case " << c.name << ": " << message;
    EXPECT_EQ(message.find(c.password), std::string::npos) << "case " << c.name << ": " << message;
    // The mask must be there too, so a message that simply drops the URI does not pass.
    EXPECT_NE(message.find("***"), std::string::npos) << "case " << c.name << ": " << message;
  }
}

}  // namespace
