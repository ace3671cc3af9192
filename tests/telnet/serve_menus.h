// The menu directory of the serve tests: three options, one block each, and the node's screens.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "support/run_program.h"
#include "support/tmux_pane.h"

namespace test {

struct ServeMenus {
  ServeMenus();
  // The options' texts, as shown on node N.
  static std::string FirstOption(int node) { return "Node " + std::to_string(node) + " files"; }
  // Waits for the screen that node N left at its end; null when none comes.
  nlohmann::json waitForScreen(int node, int timeoutMs = 5000) const;
  // The attributes of a row's first `count` cells, two hex digits each.
  static std::string RowAttrs(const nlohmann::json& screen, int row, int count = 20);

  TempDir menus;
  TempDir screens;
};

// In a terminal pane that shows the menu of ServeMenus: the first Down lights the first option
// (background blue, SGR 44), the next moves on, and Enter selects "Messages".
void ExpectTheHighlightMovesAndSelects(TmuxPane& pane);

// A user of the base in `state` with `password`, added by `lightbar user add`.
void AddUser(const TempDir& state, const std::string& name, const std::string& password);

}  // namespace test
