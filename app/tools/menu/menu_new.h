// `lightbar menu new`: a first menu source, with one option for each option the screen draws
// (screen_options.h, art_options.h), and an empty GLOBAL.PBM where there is none; with --all, a
// source for every menu screen of the directory, each option with the action its text names.
#pragma once

#include <string>

#include "app/tools/tool_options.h"

namespace app::tools {

struct NewOptions {
  std::string name;
  std::string menus;
  std::string from;
  std::string doors;
  std::string first = "MAIN";
  bool all = false;
  bool force = false;
  bool asSent = false;
  int cols = 80;
  int rows = 25;
};

SubcommandRun AddMenuNewCommand(CLI::App& menu);

// menu new --all (menu_new_all.cpp).
int RunNewAll(const NewOptions& options);

}  // namespace app::tools
