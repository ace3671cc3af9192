/*
 * Collects the door names, lists the menu files of the directory in a fixed order and turns each
 * fault that CheckActions finds into a log line. It only returns the lines; writing them is left
 * to the caller.
 */
#include "app/serve/action_warnings.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "board/actions/action_check.h"
#include "board/menu_files/menu_files.h"

namespace app {

std::vector<board::LogLine> ActionWarnings(const std::string& menuDirectory,
                                           const board::DoorsFile* doors) {
  std::set<std::string> doorNames;
  if (doors)
    for (const auto& [name, door] : doors->doors) doorNames.insert(name);
  std::vector<std::filesystem::path> menus;
  std::error_code error;
  // With an error code, a directory that cannot be opened gives an empty loop rather than an
  // exception, and so no lines.
  for (const auto& entry : std::filesystem::directory_iterator(menuDirectory, error))
    if (entry.path().extension() == ".PBM") menus.push_back(entry.path());
  // Directory iteration has no defined order; sorting makes the log lines come out alike at each
  // start.
  std::sort(menus.begin(), menus.end());
  std::vector<board::LogLine> lines;
  for (const auto& path : menus) {
    const auto items = board::ReadMenuItems(path.string());
    for (const board::ActionFault& fault : board::CheckActions(menuDirectory, items, &doorNames)) {
      const std::string hotkey(1, static_cast<char>(fault.hotkey));
      lines.push_back(board::LogLine("action-nowhere")
                          .add("menu", path.stem().string())
                          .add("hotkey", hotkey)
                          .add("action", fault.action)
                          .add("why", fault.why));
    }
  }
  return lines;
}

}  // namespace app
