// Calls of the module linked into the test binary, on the real board with a scripted caller,
// on a small menu on disk; and what a call left: the result, the hooks, the screen, and whether
// anything outside the screen changed in the PC's memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/call_log.h"
#include "board/host/module_loader.h"
#include "pc/keyboard.h"
#include "support/run_program.h"

namespace robustness {

// MAIN: "A) Alpha", "B) Beta", "C) Gamma" on rows 2 to 4 of its screen; GLOBAL.PBM: "?) Help"
// on row 6. MAIN.GLM: A and B absolute, C relative to its text.
class SmallMenu {
 public:
  SmallMenu();
  std::string path() const { return dir.path() + "/"; }
  std::string file(const std::string& name) const { return dir.file(name); }
  void write(const std::string& name, const std::string& bytes) const { dir.write(name, bytes); }
  std::string read(const std::string& name) const { return dir.read(name); }

  static std::string MenuBytes();
  static std::string GlobalBytes();
  static std::string HighlightBytes();

  test::TempDir dir;
};

struct CallOptions {
  uint32_t speed = 0;
  int cols = 80;
  int rows = 25;
  std::vector<std::string> args;
};

struct CallRun {
  board::CallOutcome outcome;
  std::vector<pc::KeyStroke> keyboard;
  int hooks = 0;
  bool editModeOn = false;
  std::vector<board::HostCall> calls;
  std::vector<uint16_t> screenBefore;  // after the menu display, before the call
  std::vector<uint16_t> screenAfter;
  std::optional<uint32_t> strayWrite;  // a linear address outside the screen that changed
  // The character left in the keyboard buffer, when exactly one is there.
  std::optional<uint8_t> result() const;
};

// Shows the menu as the host does, then calls the module with the scripted keys.
CallRun CallInProcess(const std::string& menuDirectory, const std::string& keys,
                      const CallOptions& options = CallOptions());

}  // namespace robustness
