/*
 * Reads the action stored in each menu item and looks for its target in the file system or among
 * the door names. CheckActions decodes the items and turns each non-empty reason from
 * CheckActionTarget into a fault; an empty reason means the target was found or there was nothing
 * to check.
 */
#include "board/actions/action_check.h"

#include <sys/stat.h>

namespace board {

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat status = {};
  // stat follows symbolic links, so a link to a regular file passes; a directory or a failed stat
  // does not.
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string Slashed(const std::string& dir) {
  // An empty directory stays empty, so targets then resolve against the working directory and not
  // the root.
  return dir.empty() || dir.back() == '/' ? dir : dir + "/";
}

}  // namespace

std::string CheckActionTarget(const std::string& menuDirectory, const MenuAction& action,
                              const std::set<std::string>* doors) {
  const std::string dir = Slashed(menuDirectory);
  switch (action.kind) {
    case ActionKind::Menu:
      if (!IsRegularFile(dir + action.target + ".PBM") &&
          !IsRegularFile(dir + action.target + ".ANS"))
        return "there is neither " + action.target + ".PBM nor " + action.target + ".ANS in " + dir;
      return {};
    case ActionKind::Show:
      if (!IsRegularFile(dir + action.target))
        return "there is no file " + action.target + " in " + dir;
      return {};
    case ActionKind::Door:
      if (doors && !doors->contains(action.target))
        return "the doors file names no door " + action.target;
      return {};
    default:
      return {};
  }
}

std::vector<ActionFault> CheckActions(const std::string& menuDirectory,
                                      std::span<const lightbar::MenuItem> items,
                                      const std::set<std::string>* doors) {
  std::vector<ActionFault> faults;
  for (const lightbar::MenuItem& item : items) {
    const auto action = ReadAction(item.bytes);
    // Items whose bytes hold no readable action are skipped, not reported.
    if (!action) continue;
    if (std::string why = CheckActionTarget(menuDirectory, *action, doors); !why.empty())
      faults.push_back({item.hotkey(), ActionText(*action), std::move(why)});
  }
  return faults;
}

}  // namespace board
