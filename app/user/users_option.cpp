#include "app/user/users_option.h"

#include <filesystem>

#include "app/command_error.h"

namespace app {

board::UserBaseLocation UsersLocation(const std::string& option,
                                      const std::string& stateDirectory) {
  board::UserBaseLocation location = board::DefaultUserBase(stateDirectory);
  if (!option.empty()) {
    std::string why;
    const auto parsed = board::ParseUserBaseUrl(option, why);
    if (!parsed) throw UsageError("--users: " + why);
    location = *parsed;
  }
  if (location.kind == board::UserBaseLocation::Kind::Sqlite) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(location.target, error);
    if (!error) location.target = location.shown = absolute.string();
  }
  return location;
}

std::string UsersOptionText(const std::string& option, const std::string& stateDirectory) {
  if (option.empty()) return "--state " + stateDirectory;
  return "--users " + board::HidePasswords(option);
}

}  // namespace app
