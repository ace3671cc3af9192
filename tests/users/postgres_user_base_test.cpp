// The user base in PostgreSQL against a server of the test's own: the same rules as SQLite's,
// read-only readers, clear errors that never hold a password, and the migration.
#include <gtest/gtest.h>

#include <functional>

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

constexpr const char* kWriterPassword = "writer-Pw-1";
constexpr const char* kNodePassword = "node-Pw-2";

// A database of the README's form: the writer owns it and the tables it makes, which the
// nodes' role may only read.
void MakeDatabase(const test::PostgresServer& server, const std::string& name) {
  if (name != "lightbar") server.sql("CREATE DATABASE " + name, "postgres");
  server.sql("ALTER DATABASE " + name + " OWNER TO lightbar_writer", name);
  server.sql("REVOKE ALL ON SCHEMA public FROM PUBLIC", name);
  server.sql("GRANT USAGE, CREATE ON SCHEMA public TO lightbar_writer", name);
  server.sql("GRANT USAGE ON SCHEMA public TO lightbar_node", name);
  server.sql(
      "ALTER DEFAULT PRIVILEGES FOR ROLE lightbar_writer IN SCHEMA public "
      "GRANT SELECT ON TABLES TO lightbar_node",
      name);
}

// The roles of the README: a writer that owns the tables, and nodes that may only read them.
void MakeRoles(const test::PostgresServer& server) {
  server.sql(std::string("CREATE ROLE lightbar_writer LOGIN PASSWORD '") + kWriterPassword + "'");
  server.sql(std::string("CREATE ROLE lightbar_node LOGIN PASSWORD '") + kNodePassword + "'");
  server.sql("CREATE ROLE nobody_else LOGIN PASSWORD 'other-Pw-3'");
  MakeDatabase(server, "lightbar");
  server.sql("GRANT USAGE ON SCHEMA public TO nobody_else");  // but no table's SELECT
}

UserBaseLocation Postgres(const std::string& uri) {
  std::string why;
  return *board::ParseUserBaseUrl(uri, why);
}

// Every bit of the settings set: the database must keep them all.
User Alice() {
  return test::Alice(0xFFFFFFFF);
}

TEST(UserBaseBackEnds, SqliteAndPostgresKeepTheSameRules) {
  LIGHTBAR_NEED_POSTGRES();
  test::PostgresServer server;
  MakeRoles(server);
  test::TempDir state;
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
    base->add(bob, "h");
    const auto found = base->find("aLiCe");
    ASSERT_TRUE(found) << "case " << c.name;
    EXPECT_EQ(found->name, "Alice") << "case " << c.name;
    EXPECT_EQ(found->level, 20) << "case " << c.name;
    EXPECT_EQ(found->accessFlags, 0x80000001u) << "case " << c.name;
    EXPECT_EQ(board::DateText(found->birth), "1990-07-04") << "case " << c.name;
    EXPECT_EQ(found->sex, 2) << "case " << c.name;
    EXPECT_EQ(found->valueA, 3) << "case " << c.name;
    EXPECT_EQ(found->valueB, 65535) << "case " << c.name;
    EXPECT_EQ(found->settingsFlags, 0xFFFFFFFFu) << "case " << c.name;
    // Each user a record number of its own (a door's user record), the same at each look.
    const auto bobFound = base->find("bob");
    ASSERT_TRUE(bobFound) << "case " << c.name;
    EXPECT_GT(found->id, 0u) << "case " << c.name;
    EXPECT_GT(bobFound->id, 0u) << "case " << c.name;
    EXPECT_NE(found->id, bobFound->id) << "case " << c.name;
    EXPECT_EQ(base->list().front().id, found->id) << "case " << c.name;
    EXPECT_EQ(board::ProfileOf(*bobFound, 3, 38400).userRecord, bobFound->id) << "case " << c.name;
    User other = Alice();
    other.name = "ALICE";
    EXPECT_EQ(test::UserBaseErrorOf([&] { base->add(other, "h"); }).kind, Kind::NameTaken)
        << "case " << c.name;
    // A batch with one name taken adds none of its users.
    EXPECT_EQ(test::UserBaseErrorOf([&] {
                base->addAll({{test::NamedUser("Carol"), "h"}, {test::NamedUser("BOB"), "h"}});
              }).kind,
              Kind::NameTaken)
        << "case " << c.name;
    EXPECT_FALSE(base->find("carol")) << "case " << c.name;
    other.name = "Nobody";
    EXPECT_EQ(test::UserBaseErrorOf([&] { base->update(other); }).kind, Kind::UnknownName)
        << "case " << c.name;
    EXPECT_EQ(test::UserBaseErrorOf([&] { base->remove("nobody"); }).kind, Kind::UnknownName)
        << "case " << c.name;
    EXPECT_EQ(test::UserBaseErrorOf([&] { base->setPasswordHash("nobody", "h"); }).kind,
              Kind::UnknownName)
        << "case " << c.name;
    for (const char* bad : {"", " lead", "tab\there", "a-name-that-is-far-too-long-for-the-host"}) {
      other.name = bad;
      EXPECT_EQ(test::UserBaseErrorOf([&] { base->add(other, "h"); }).kind, Kind::BadValue)
          << "case " << c.name << " '" << bad << "'";
    }
    User changed = Alice();
    changed.name = "alice";
    changed.level = 99;
    base->update(changed, std::string("new-hash"));
    EXPECT_EQ(base->find("ALICE")->level, 99) << "case " << c.name;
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
    EXPECT_FALSE(reader->find("bob")) << "case " << c.name;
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

TEST(PostgresUserBase, SaysWhyItCannotOpenAndNeverShowsAPassword) {
  LIGHTBAR_NEED_POSTGRES();
  test::PostgresServer server;
  MakeRoles(server);
  MakeDatabase(server, "empty");
  board::OpenUserBase(Postgres(server.uri("lightbar_writer", kWriterPassword)),
                      UserBaseAccess::Create)
      ->add(Alice(), "h");
  MakeDatabase(server, "newer");
  board::OpenUserBase(Postgres(server.uri("lightbar_writer", kWriterPassword, "newer")),
                      UserBaseAccess::Create);
  server.sql("UPDATE lightbar_schema SET version = 9", "newer");
  test::TempDir noServer;
  const std::string elsewhere = "postgresql://lightbar_node:" + std::string(kNodePassword) +
                                "@/lightbar?host=" + noServer.path();
  struct Case {
    const char* name;
    std::string uri;
    UserBaseAccess access;
    Kind kind;
    std::string message;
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
    EXPECT_NE(message.find("***"), std::string::npos) << "case " << c.name << ": " << message;
  }
}

}  // namespace
