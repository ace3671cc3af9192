/*
 * Walks a directory tree and returns the first ownership or write-permission problem as a line of
 * text. StateDirectoryFault lets a missing root pass, TreeFault goes down depth first, and
 * PathFault judges a single path from its own status. A fault found at any level is handed up
 * unchanged and ends the walk.
 */
#include "board/state/state_check.h"

#include <sys/stat.h>
#include <unistd.h>

namespace board {

namespace {

namespace fs = std::filesystem;

constexpr int kMaxDepth = 8;  // nodes/N/ is the deepest the board makes

std::optional<std::string> PathFault(const fs::path& path) {
  struct stat status = {};
  if (lstat(path.c_str(), &status) != 0) return std::nullopt;  // gone meanwhile
  const std::string name = path.string();
  if (status.st_uid != geteuid())
    return name + " is owned by user " + std::to_string(status.st_uid) + ", not by this user (" +
           std::to_string(geteuid()) + "): chown " + std::to_string(geteuid()) + " '" + name +
           "', or remove it";
  // A symbolic link's own mode says nothing; its owner is checked above.
  if (!S_ISLNK(status.st_mode) && (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return name + " is writable by " + ((status.st_mode & S_IWOTH) != 0 ? "others" : "its group") +
           ": chmod go-w '" + name + "'";
  return std::nullopt;
}

std::optional<std::string> TreeFault(const fs::path& dir, int depth) {
  if (auto fault = PathFault(dir)) return fault;
  std::error_code error;
  if (depth >= kMaxDepth || !fs::is_directory(fs::symlink_status(dir, error))) return std::nullopt;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    // is_directory follows links, so the link test has to come first: a link to a directory is
    // judged as an entry and not entered, which also keeps a link cycle from looping.
    if (entry.is_symlink(error) || !entry.is_directory(error)) {
      if (auto fault = PathFault(entry.path())) return fault;
    } else if (auto fault = TreeFault(entry.path(), depth + 1)) {
      return fault;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> StateDirectoryFault(const fs::path& dir) {
  std::error_code error;
  // symlink_status does not follow a link, so a dangling link counts as present and still has its
  // owner checked.
  if (!fs::exists(fs::symlink_status(dir, error))) return std::nullopt;
  return TreeFault(dir, 0);
}

}  // namespace board
