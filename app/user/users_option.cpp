/*
 * Works out which user base to open, and prepares text that may hold base URLs for display.
 * UsersLocation starts from the default in the state directory and lets a given URL replace it;
 * the other functions pass option text, free text or argv through the board's password hiding.
 */
#include "app/user/users_option.h"

#include <algorithm>
#include <filesystem>

#include "app/command_error.h"

namespace app {

board::UserBaseLocation UsersLocation(const std::string& option, const std::string& stateDirectory,
                                      const char* optionName) {
  board::UserBaseLocation location = board::DefaultUserBase(stateDirectory);
  if (!option.empty()) {
    std::string why;
    const auto parsed = board::ParseUserBaseUrl(option, why);
    if (!parsed) throw UsageError(std::string(optionName) + ": " + why);
    location = *parsed;
  }
  if (location.kind == board::UserBaseLocation::Kind::Sqlite) {
    std::error_code error;
    // Messages then name the full path, whatever the current directory. If it cannot be worked
    // out, the path stays as given.
    const auto absolute = std::filesystem::absolute(location.target, error);
    if (!error) location.target = location.shown = absolute.string();
  }
  return location;
}

std::string UsersOptionText(const std::string& option, const std::string& stateDirectory) {
  if (option.empty()) return "--state " + stateDirectory;
  return "--users " + board::HidePasswords(option);
}

std::string HideUriPasswords(const std::string& text) {
  std::string shown;
  size_t at = 0;
  while (at < text.size()) {
    // Words end at blanks and quotes, and each separator is copied back, so the text around a URL
    // is unchanged.
    const size_t end = std::min(text.find_first_of(" \t\n'\"", at), text.size());
    const std::string word = text.substr(at, end - at);
    shown += word.find("://") == std::string::npos ? word : board::HidePasswords(word);
    if (end < text.size()) shown += text[end];
    at = end + 1;
  }
  return shown;
}

void MaskUriPasswords(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.find("://") == std::string_view::npos) continue;
    const std::string masked = board::MaskPasswords(arg);
    // Overwrites the argument in place, so the masked text must not be longer than the original.
    // Later readers of argv see the masked form.
    std::copy(masked.begin(), masked.end(), argv[i]);
  }
}

}  // namespace app
