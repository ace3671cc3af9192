// What the menu-loop tests share: a stand-in module that takes one key and leaves it as the
// selection ('N': none), the calls it saw, and a session run on a scripted caller's keys with
// the line keeping what the session sent.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "board/host/module_loader.h"
#include "board/host_console/console.h"
#include "board/menu_loop/session.h"
#include "module/frame/entry.h"
#include "support/run_program.h"

namespace test {

// One call of the stand-in module: the menu it was called in and its arguments after the path.
struct SessionCall {
  std::string menu;
  std::vector<std::string> args;
  bool operator==(const SessionCall&) const = default;
};

class RecordingLine : public board::LineSink {
 public:
  void send(std::span<const uint8_t> bytes) override { text.append(bytes.begin(), bytes.end()); }
  std::string text;
};

class SessionFixture : public ::testing::Test {
 public:
  // Every call of the stand-in module since the fixture began (or the test cleared it).
  static std::vector<SessionCall> calls;

 protected:
  SessionFixture();

  // Runs a session in menu MAIN of `menus` on the caller's keys (key tokens, as the scripted
  // caller takes them); keysLeft tells whether some were not read.
  std::optional<uint8_t> run(const std::string& keys, board::SessionOptions options = {});
  // The arguments of each call, without its menu.
  static std::vector<std::vector<std::string>> callArgs();

  lightbar::ModuleHeader header = PexModuleHeader;  // the module keeps it
  std::unique_ptr<board::LoadedModule> module;
  TempDir menus;
  RecordingLine line;
  bool keysLeft = false;
  int leaves = 0;  // the times the last run said the user chose to leave
};

}  // namespace test
