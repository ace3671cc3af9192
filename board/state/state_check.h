// The state directory as OpenSSH's StrictModes takes a user's files: the directory and every
// file in it are this user's and writable by no one else, or the board refuses to start
// (another user could plant a host key, a user base or a door's drop file there).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace board {

// What is wrong with `dir` or a file under it, in one line that names the path and the fix;
// nothing when all is well or `dir` is not there yet (the board makes it private).
std::optional<std::string> StateDirectoryFault(const std::filesystem::path& dir);

}  // namespace board
