// A user base opened on first use: a node's login holds no connection to the database while
// the caller types, and a base that is down at the call's start costs only the check.
#pragma once

#include <memory>

#include "board/users/user_base.h"

namespace board {

class DeferredUserBase final : public UserBase {
 public:
  DeferredUserBase(UserBaseLocation location, UserBaseAccess access)
      : location_(std::move(location)), access_(access) {}

  const std::string& where() const override { return location_.shown; }
  void addAll(const std::vector<Account>& accounts) override { base().addAll(accounts); }
  void update(const User& user, const std::optional<std::string>& passwordHash) override {
    base().update(user, passwordHash);
  }
  void setPasswordHash(std::string_view name, const std::string& passwordHash) override {
    base().setPasswordHash(name, passwordHash);
  }
  void remove(std::string_view name) override { base().remove(name); }
  std::optional<User> find(std::string_view name) const override { return base().find(name); }
  std::optional<std::string> passwordHash(std::string_view name) const override {
    return base().passwordHash(name);
  }
  std::vector<User> list() const override { return base().list(); }
  std::vector<Account> accounts() const override { return base().accounts(); }
  size_t count() const override { return base().count(); }

 private:
  // Opens the base when first asked; throws UserBaseError (and tries again on the next use).
  UserBase& base() const {
    if (!opened_) opened_ = OpenUserBase(location_, access_);
    return *opened_;
  }

  UserBaseLocation location_;
  UserBaseAccess access_;
  mutable std::unique_ptr<UserBase> opened_;
};

}  // namespace board
