/*
 * Runs the real module against a scripted caller and records the screen after each Down key as a
 * frame of the animation. LightbarFrames loads the module, sets up a board of the wanted size,
 * shows the menu and calls the module; DownPresser then does the work whenever the module waits
 * for input. The frames gather in the driver and are moved out when the call returns.
 * ParseScreenSize stands apart and reads a size given as text.
 */
#include "app/tools/preview/preview_animate.h"

#include <algorithm>

#include "app/caller_options.h"
#include "app/tools/formats/file_io.h"
#include "board/board.h"
#include "board/host/module_loader.h"
#include "board/menu_files/menu_screen.h"
#include "board/scripted/scripted_caller.h"
#include "pc/bios.h"

namespace app::tools {

namespace {

// Presses Down each time the module waits for a key, and keeps the screen it waited on.
class DownPresser : public board::InputDriver {
 public:
  DownPresser(int cols, int rows, size_t maxFrames)
      : cols_(cols), rows_(rows), maxFrames_(maxFrames) {}

  // Compares the screen with those seen before and either presses Down and returns true, or
  // returns false when no further key is to come.
  bool awaitInput(board::Board& board) override {
    std::vector<uint16_t> cells;
    // Row after row, the order in which MenuScreen holds its cells.
    for (int row = 1; row <= rows_; ++row)
      for (int col = 1; col <= cols_; ++col) cells.push_back(board.machine().screen.cell(col, row));
    if (!started_) {
      // The first wait comes before any Down, so this screen is a base to compare with and not a
      // frame.
      start_ = std::move(cells);
      started_ = true;
    } else {
      // After the first Down this means nothing lit, and the result stays empty; later it means
      // the screen is back where it began.
      if (cells == start_) return false;
      // Looks through all the frames, not just the first: after A, B, C a second B ends the run
      // with three frames.
      if (std::find(frames_.begin(), frames_.end(), cells) != frames_.end()) return false;
      frames_.push_back(std::move(cells));
      if (frames_.size() >= maxFrames_) return false;
    }
    board::KeyToken down;
    down.name = "Down";
    board.pressKey(board::LocalKeyStroke(down));
    return true;
  }

  // A key the module did not take: nothing more will come of this caller.
  bool idle(board::Board& board) override { return board.inputWaiting(); }

  // Public so that LightbarFrames can take the frames once the module has returned.
  std::vector<std::vector<uint16_t>> frames_;

 private:
  int cols_;
  int rows_;
  size_t maxFrames_;
  bool started_ = false;
  std::vector<uint16_t> start_;
};

}  // namespace

std::vector<std::vector<uint16_t>> LightbarFrames(const MenuPlace& place,
                                                  const std::string& modulePath, size_t maxFrames) {
  std::unique_ptr<board::LoadedModule> module;
  try {
    module = board::LoadedModule::Open(modulePath);
  } catch (const board::LoadError& error) {
    // Turned into the Failure that this function promises its callers.
    throw Failure(error.what());
  }
  board::BoardSettings settings;
  settings.menuDirectory = place.directory;
  settings.menuName = place.name;
  settings.cols = place.cols;
  settings.rows = place.rows;
  board::VirtualClock clock(board::RealClock().nowMs());
  board::NoLine line;
  DownPresser caller(place.cols, place.rows, maxFrames);
  board::Board host(settings, clock, line, caller);
  // Must come before the module is called, so that the menu is on the screen when the module
  // starts.
  board::ShowMenuScreen(host);
  board::CallModule(host, *module, {});
  // Without the move the list would be copied, since it is a member and not a local variable.
  return std::move(caller.frames_);
}

void ParseScreenSize(const std::string& text, int& cols, int& rows) {
  // The first 'x' divides the text, so "80x25x2" leaves "25x2" for the rows and the digit test
  // refuses it.
  const size_t x = text.find('x');
  const auto number = [&](const std::string& part, int min, int max, const char* what) {
    // At most three digits and nothing else, so std::stoi below can neither fail nor overflow.
    if (part.empty() || part.size() > 3 ||
        part.find_first_not_of("0123456789") != std::string::npos)
      throw UsageError("--size: '" + text + "' is not COLUMNSxROWS, as in 80x25");
    const int value = std::stoi(part);
    if (value < min || value > max)
      throw UsageError("--size: " + std::to_string(value) + " " + what + " is outside " +
                       std::to_string(min) + " to " + std::to_string(max));
    return value;
  };
  if (x == std::string::npos)
    throw UsageError("--size: '" + text + "' is not COLUMNSxROWS, as in 80x25");
  cols = number(text.substr(0, x), pc::kMinColumns, pc::kMaxColumns, "columns");
  rows = number(text.substr(x + 1), pc::kMinRows, pc::kMaxRows, "rows");
}

}  // namespace app::tools
