// The user base: its rules for names and values, its file, and its schema version.
#include "board/users/user_base.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "board/users/password.h"
#include "support/run_program.h"
#include "users/user_base_fixture.h"

namespace {

using board::User;
using board::UserBase;
using board::UserBaseError;
using Kind = UserBaseError::Kind;

using test::Alice;

Kind KindOf(const std::function<void()>& action) {
  return test::UserBaseErrorOf(action).kind;
}

TEST(UserBase, KeepsEveryFieldAndTheHashButNeverThePassword) {
  test::TempDir state;
  {
    auto base = UserBase::Open(state.path(), UserBase::Create::IfMissing);
    base->add(Alice(), board::HashPassword("s3cret-pass"));
  }
  auto base = UserBase::Open(state.path(), UserBase::Create::No);
  const auto found = base->find("aLiCe");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "Alice");
  EXPECT_EQ(found->level, 20);
  EXPECT_EQ(found->accessFlags, 0x80000001u);
  EXPECT_EQ(found->birth.year, 1990);
  EXPECT_EQ(found->birth.month, 7);
  EXPECT_EQ(found->birth.day, 4);
  EXPECT_EQ(found->sex, 2);
  EXPECT_EQ(found->valueA, 3);
  EXPECT_EQ(found->valueB, 65535);
  EXPECT_EQ(found->settingsFlags, 0x2004u);
  EXPECT_TRUE(board::Authenticate(*base, "ALICE", "s3cret-pass"));
  EXPECT_FALSE(board::Authenticate(*base, "Alice", "s3cret-pasS"));
  EXPECT_FALSE(board::Authenticate(*base, "Nobody", "s3cret-pass"));
  EXPECT_FALSE(board::Authenticate(*base, "", ""));
  const auto hash = base->passwordHash("alice");
  ASSERT_TRUE(hash);
  EXPECT_TRUE(hash->starts_with("$argon2id$")) << *hash;
  // No byte of the base's files holds the password.
  for (const char* file : {"users.db", "users.db-wal"}) {
    std::ifstream in(state.file(file), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes.find("s3cret-pass"), std::string::npos) << file;
  }
}

TEST(UserBase, NamesAreUniqueInAnyCaseAndChangesNameTheirUser) {
  test::TempDir state;
  auto base = UserBase::Open(state.path(), UserBase::Create::IfMissing);
  base->add(Alice(), "h");
  User other = Alice();
  other.name = "ALICE";
  EXPECT_EQ(KindOf([&] { base->add(other, "h"); }), Kind::NameTaken);
  other.name = "Bob";
  EXPECT_EQ(KindOf([&] { base->update(other); }), Kind::UnknownName);
  EXPECT_EQ(KindOf([&] { base->remove("bob"); }), Kind::UnknownName);
  EXPECT_EQ(KindOf([&] { base->setPasswordHash("bob", "h"); }), Kind::UnknownName);
  for (const char* bad : {"", " lead", "trail ", "tab\there", "\xc3\xa9t\xc3\xa9",
                          "a-name-that-is-far-too-long-for-the-host"}) {
    other.name = bad;
    EXPECT_EQ(KindOf([&] { base->add(other, "h"); }), Kind::BadValue) << "'" << bad << "'";
  }
  User changed = Alice();
  changed.name = "alice";
  changed.level = 99;
  base->update(changed);
  EXPECT_EQ(base->find("Alice")->level, 99);
  EXPECT_EQ(base->find("Alice")->name, "Alice") << "the name keeps its first spelling";
  base->remove("ALICE");
  EXPECT_FALSE(base->find("alice"));
  EXPECT_EQ(base->count(), 0u);
}

TEST(UserBase, TheFileIsTheOwnersAloneAndABadBaseSaysWhy) {
  test::TempDir root;
  const std::string state = root.file("state");
  EXPECT_EQ(KindOf([&] { UserBase::Open(state, UserBase::Create::No); }), Kind::Missing);
  UserBase::Open(state, UserBase::Create::IfMissing)->add(Alice(), "h");
  struct stat info = {};
  ASSERT_EQ(stat((state + "/users.db").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(state.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A base of a newer schema is left alone.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((state + "/users.db").c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "PRAGMA user_version = 7", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  try {
    UserBase::Open(state, UserBase::Create::No);
    ADD_FAILURE() << "opened a newer base";
  } catch (const UserBaseError& error) {
    EXPECT_EQ(error.kind, Kind::NewerSchema);
    EXPECT_NE(std::string(error.what()).find("schema 7"), std::string::npos) << error.what();
  }
  // A file that is no database.
  std::filesystem::create_directories(root.file("junk"));
  root.write("junk/users.db", std::string(4096, 'x'));
  EXPECT_EQ(KindOf([&] { UserBase::Open(root.file("junk"), UserBase::Create::No); }),
            Kind::Unreadable);
}

TEST(UserBase, ChangesWhileOthersReadLeaveTheBaseWhole) {
  test::TempDir state;
  User first = Alice();
  first.valueA = first.level;
  UserBase::Open(state.path(), UserBase::Create::IfMissing)->add(first, "h");
  // One writer changing levels and several readers at once, each with its own connection, as
  // a sysop's `user set` beside nodes logging in.
  std::atomic<bool> failed = false;
  std::thread writer([&] {
    auto base = UserBase::Open(state.path(), UserBase::Create::No);
    User user = Alice();
    for (int i = 0; i < 200; ++i) {
      user.level = static_cast<uint16_t>(i % 2 ? 10 : 20);
      user.valueA = user.level;
      try {
        base->update(user);
      } catch (const std::exception& error) {
        ADD_FAILURE() << "writer: " << error.what();
        failed = true;
      }
    }
  });
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r)
    readers.emplace_back([&] {
      auto base = UserBase::Open(state.path(), UserBase::Create::No);
      for (int i = 0; i < 200; ++i) {
        try {
          const auto user = base->find("alice");
          if (!user || user->level != user->valueA) failed = true;
        } catch (const std::exception& error) {
          ADD_FAILURE() << "reader: " << error.what();
          failed = true;
        }
      }
    });
  writer.join();
  for (auto& reader : readers) reader.join();
  EXPECT_FALSE(failed);
}

}  // namespace

namespace {

// A node opens the base to read: every change is refused and the file stays as it was; an empty
// file opened so has no users and gets no schema.
TEST(UserBase, AReaderChangesNothing) {
  test::TempDir state;
  UserBase::Open(state.path(), UserBase::Create::IfMissing)->add(Alice(), "h");
  const auto location = board::DefaultUserBase(state.path());
  auto reader = board::OpenUserBase(location, board::UserBaseAccess::ReadOnly);
  const std::function<void()> writes[] = {
      [&] {
        User bob;
        bob.name = "Bob";
        reader->add(bob, "h");
      },
      [&] { reader->update(Alice(), std::string("other")); },
      [&] { reader->setPasswordHash("alice", "other"); },
      [&] { reader->remove("alice"); },
  };
  for (const auto& write : writes) EXPECT_EQ(KindOf(write), Kind::Forbidden);
  EXPECT_EQ(reader->count(), 1u);
  EXPECT_EQ(reader->passwordHash("ALICE"), "h");

  test::TempDir empty;
  empty.write("users.db", "");
  auto none =
      board::OpenUserBase(board::DefaultUserBase(empty.path()), board::UserBaseAccess::ReadOnly);
  EXPECT_EQ(none->count(), 0u);
  EXPECT_FALSE(none->find("alice"));
  EXPECT_TRUE(none->list().empty());
  EXPECT_EQ(empty.read("users.db"), "");
  EXPECT_EQ(KindOf([&] {
              board::OpenUserBase(board::DefaultUserBase(state.file("none")),
                                  board::UserBaseAccess::ReadOnly);
            }),
            Kind::Missing);
}

TEST(UserBaseUrl, NamesABaseAndNeverShowsItsPassword) {
  struct Case {
    const char* name;
    std::string url;
    bool valid;
    board::UserBaseLocation::Kind kind;
    std::string shown;  // the location's, or part of the error
    std::vector<std::string> passwords;
  } cases[] = {
      {"a file",
       "sqlite:/var/lib/lightbar/users.db",
       true,
       board::UserBaseLocation::Kind::Sqlite,
       "/var/lib/lightbar/users.db",
       {}},
      {"no path", "sqlite:", false, board::UserBaseLocation::Kind::Sqlite, "needs the path", {}},
      {"no password",
       "postgresql://node@db.example/lightbar",
       true,
       board::UserBaseLocation::Kind::Postgres,
       "postgresql://node@db.example/lightbar",
       {}},
      {"a password",
       "postgresql://node:s3cr%40t@db.example:5433/lightbar",
       true,
       board::UserBaseLocation::Kind::Postgres,
       "postgresql://node:***@db.example:5433/lightbar",
       {"s3cr%40t", "s3cr@t"}},
      {"a password with @ and /",
       "postgres://node:a/b@c@db/lightbar",
       true,
       board::UserBaseLocation::Kind::Postgres,
       "postgres://node:***@db/lightbar",
       {"a/b@c"}},
      {"a password parameter",
       "postgresql:///lightbar?host=/run/pg&password=pw2&sslmode=require",
       true,
       board::UserBaseLocation::Kind::Postgres,
       "postgresql:///lightbar?host=/run/pg&password=***&sslmode=require",
       {"pw2"}},
      {"another scheme",
       "mysql://root:hunter2@db/x",
       false,
       board::UserBaseLocation::Kind::Sqlite,
       "mysql://root:***@db/x",
       {"hunter2"}},
      {"a bare path",
       "/var/lib/lightbar/users.db",
       false,
       board::UserBaseLocation::Kind::Sqlite,
       "neither sqlite:PATH nor a postgresql:// URI",
       {}},
      {"too long",
       "sqlite:" + std::string(5000, 'a'),
       false,
       board::UserBaseLocation::Kind::Sqlite,
       "longer than 4096",
       {}},
  };
  for (const Case& c : cases) {
    std::string why;
    const auto location = board::ParseUserBaseUrl(c.url, why);
    ASSERT_EQ(location.has_value(), c.valid) << "case " << c.name << ": " << why;
    const std::string shown = location ? location->shown : why;
    if (location) {
      EXPECT_EQ(location->kind, c.kind) << "case " << c.name;
      EXPECT_EQ(shown, c.shown) << "case " << c.name;
    } else {
      EXPECT_NE(shown.find(c.shown), std::string::npos) << "case " << c.name << ": " << shown;
    }
    EXPECT_EQ(board::UriPasswords(c.url), c.passwords) << "case " << c.name;
    const std::string masked = board::MaskPasswords(c.url);
    EXPECT_EQ(masked.size(), c.url.size()) << "case " << c.name;
    for (const std::string& password : c.passwords) {
      EXPECT_EQ(shown.find(password), std::string::npos) << "case " << c.name << ": " << shown;
      EXPECT_EQ(masked.find(password), std::string::npos) << "case " << c.name << ": " << masked;
      EXPECT_EQ(board::WithoutSecrets("said: " + c.url, c.passwords).find(password),
                std::string::npos)
          << "case " << c.name;
    }
  }
}

}  // namespace
