/*
 * Runs the linked-in module once against a real board fed by scripted keys and gathers what the
 * run left. SmallMenu writes a menu, a global menu, a screen and a highlight file to disk.
 * CallInProcess builds a board on such a directory and shows the menu, and only then copies the
 * screen cells and the whole memory, so the comparison covers the module call and not the display.
 * StrayWrite then holds that copy against the live memory.
 */
#include "robustness/robust_call.h"

#include <algorithm>
#include <cstring>

#include "board/board.h"
#include "board/menu_files/menu_screen.h"
#include "board/scripted/scripted_caller.h"
#include "module/frame/entry.h"
#include "module/input/hooks.h"
#include "support/menu_files.h"

namespace robustness {

namespace {

class NullLine : public board::LineSink {
 public:
  void send(std::span<const uint8_t>) override {}
};

std::vector<uint16_t> Cells(const pc::Machine& machine) {
  std::vector<uint16_t> cells;
  for (int row = 1; row <= machine.screen.rows(); ++row)
    for (int col = 1; col <= machine.screen.cols(); ++col)
      cells.push_back(machine.screen.cell(col, row));
  return cells;
}

// The first linear address that changed, outside what a call may change: the keyboard ring
// with its pointers, the cursor table, the cells of the screen.
std::optional<uint32_t> StrayWrite(std::span<const uint8_t> before, std::span<const uint8_t> now,
                                   const pc::Machine& machine) {
  const uint32_t bda = pc::LinearAddress(pc::bda::kSegment, 0);
  const uint32_t video = pc::LinearAddress(pc::kVideoSegment, 0);
  // Two bytes a cell, character and attribute: an 80 by 25 screen allows 4000 bytes from the start
  // of video memory.
  const auto cells = static_cast<uint32_t>(machine.screen.cols() * machine.screen.rows() * 2);
  // The ranges must ascend without overlap: each compared gap runs from the end of one range to
  // the start of the next, and its length is unsigned. The empty pair at kMemorySize makes the
  // loop compare the tail behind the cells too.
  const uint32_t allowed[][2] = {
      {bda + pc::bda::kKeyboardHead, bda + pc::bda::kKeyboardRing + 32},
      {bda + pc::bda::kCursorTable, bda + pc::bda::kCursorTable + 16},
      {video, video + cells},
      {pc::kMemorySize, pc::kMemorySize},
  };
  uint32_t from = 0;
  for (const auto& part : allowed) {
    // An unchanged gap is passed with one memcmp; the bytes are walked only where it differs, to
    // find the address.
    if (std::memcmp(before.data() + from, now.data() + from, part[0] - from) != 0)
      for (uint32_t at = from; at < part[0]; ++at)
        if (before[at] != now[at]) return at;
    from = part[1];
  }
  return std::nullopt;
}

board::LoadedModule& Module() {
  static auto module = board::LoadedModule::InProcess(PexModuleHeader, "C:\\PB\\LIGHTBAR.PEX");
  return *module;
}

}  // namespace

SmallMenu::SmallMenu() {
  write("MAIN.PBM", MenuBytes());
  write("GLOBAL.PBM", GlobalBytes());
  write("MAIN.ANS",
        "\x1b[2;3HA) Alpha\x1b[3;3HB) Beta\x1b[4;3H\x1b[1;33mC) Gamma\x1b[0m\x1b[6;3H?) Help"
        "\x1b[8;1H");
  write("MAIN.GLM", HighlightBytes());
}

std::string SmallMenu::MenuBytes() {
  test::MenuFile menu;
  menu.options = {{"A) Alpha", 'A'}, {"B) Beta", 'B'}, {"C) Gamma", 'C'}};
  return test::MenuFileBytes(menu);
}

std::string SmallMenu::GlobalBytes() {
  test::MenuFile global;
  global.options = {{"?) Help", '?'}};
  return test::MenuFileBytes(global);
}

std::string SmallMenu::HighlightBytes() {
  return test::HighlightFileBytes(
      {{'A', 0x10, 3, 2, 10, 2}, {'B', 0x20, 3, 3, 9, 3}, {'C', 0x30, 0, 0, 7, 0, 1}});
}

std::optional<uint8_t> CallRun::result() const {
  if (keyboard.size() != 1) return std::nullopt;
  return keyboard[0].character;
}

CallRun CallInProcess(const std::string& menuDirectory, const std::string& keys,
                      const CallOptions& setup) {
  board::BoardSettings settings;
  settings.menuDirectory = menuDirectory;
  settings.menuName = "MAIN";
  settings.cols = setup.cols;
  settings.rows = setup.rows;
  settings.caller.speed = setup.speed;
  board::VirtualClock clock(1'767'607'200'000);  // a Monday morning
  board::ScriptedCaller caller(board::ParseKeyTokens(keys), setup.speed != 0, clock);
  NullLine line;
  board::Board board(settings, clock, line, caller);
  board::ShowMenuScreen(board);
  // Reset before the call because the module instance is shared by the runs of one process.
  lightbar::Hooks() = {};
  CallRun run;
  run.screenBefore = Cells(board.machine());
  const auto memory = board.machine().memory.span(0, 0, pc::kMemorySize);
  // The span is a view of live memory, so the old bytes must be copied before the call; afterwards
  // the same span shows the new ones.
  const std::vector<uint8_t> before(memory.begin(), memory.end());
  board.log().enable(true);

  run.outcome = board::CallModule(board, Module(), setup.args);

  run.keyboard = board.machine().keyboard.contents();
  run.hooks = board.hooks().count();
  run.editModeOn = board.inEditMode();
  run.calls = board.log().calls();
  run.screenAfter = Cells(board.machine());
  run.strayWrite = StrayWrite(before, memory, board.machine());
  return run;
}

}  // namespace robustness
