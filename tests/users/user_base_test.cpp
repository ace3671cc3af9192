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

namespace {

using board::User;
using board::UserBase;
using board::UserBaseError;
using Kind = UserBaseError::Kind;

User Alice() {
  User user;
  user.name = "Alice";
  user.level = 20;
  user.accessFlags = 0x80000001;
  user.birth = {1990, 7, 4};
  user.sex = 2;
  user.valueA = 3;
  user.valueB = 65535;
  user.settingsFlags = 0x2004;
  return user;
}

Kind KindOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const UserBaseError& error) {
    return error.kind;
  }
  ADD_FAILURE() << "no error";
  return Kind::Failed;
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
