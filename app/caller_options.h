// The options that describe the caller, the node and the screen: shared by call, run and serve.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "app/command_error.h"
#include "board/board.h"
#include "board/host/module_loader.h"

namespace app {

struct CallerOptions {
  std::string menus;
  std::string menu;
  uint32_t speed = 0;
  std::string settings = "0x2000";
  uint16_t level = 100;
  std::string accessFlags = "0";
  int sex = 0;
  std::string birth = "1970-01-01";
  uint16_t node = 1;
  uint16_t valueA = 0;
  uint16_t valueB = 0;
  std::string name = "Sysop";
  std::string realName;  // no option of its own: door mode's, from the board's drop file
  int cols = 80;
  int rows = 25;
  std::string module;
  std::vector<std::string> args;

  void addTo(CLI::App& command);
  // The board's settings; throws UsageError naming the bad value.
  board::BoardSettings boardSettings() const;
  std::string modulePath() const;
  // The module of --module, loaded; throws Failure when it cannot be.
  std::unique_ptr<board::LoadedModule> openModule() const;
};

// A hexadecimal number ("0x" before it or not) and a date YYYY-MM-DD of `option`; throw
// UsageError naming the option.
uint32_t ParseHex(const std::string& text, const char* option);
board::Date ParseDate(const std::string& text, const char* option);

// Milliseconds since the epoch of "YYYY-MM-DD HH:MM" in local time; throws UsageError.
int64_t ParseLocalTime(const std::string& text);

}  // namespace app
