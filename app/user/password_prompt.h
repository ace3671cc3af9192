// Reading a new password: from the terminal without echo (asked twice), or one line of
// standard input.
#pragma once

#include <string>

namespace app {

// Throws UsageError when there is no terminal to ask on, or the two entries differ, or the
// password is empty.
std::string ReadNewPassword(bool fromStdin);

}  // namespace app
