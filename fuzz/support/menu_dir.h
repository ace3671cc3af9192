// A menu directory of the fuzzer's own: made once per process, its files laid anew for every
// input: MAIN.PBM, GLOBAL.PBM, MAIN.GLM and the screen MAIN.ANS.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "fuzz/support/fuzz_input.h"

namespace fuzz {

inline constexpr char kMenuName[] = "MAIN";
inline constexpr size_t kMaxMenuFileSize = 64 * 1024;
inline constexpr size_t kMaxHighlightFileSize = 140'000;  // past the loader's 65,535 bytes

struct MenuDirInput {
  int cols = 80;
  int rows = 25;
  FileShape menu;
  FileShape global;
  FileShape highlight;
  std::vector<uint8_t> screen;  // MAIN.ANS; the option texts are shown when it is empty
};

// Screen size bytes (40 + b % 93 columns, 25 + b % 36 rows), the three files, the screen part.
MenuDirInput ReadMenuDir(FuzzInput& in);

class MenuDirectory {
 public:
  static MenuDirectory& Instance();
  // Ends in a path separator.
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + name; }
  // Removes what the last input left, then lays out this one's files.
  void lay(const MenuDirInput& input);
  // The bytes of an ordinary file, nullopt when there is none.
  std::optional<std::vector<uint8_t>> read(const std::string& name) const;

 private:
  MenuDirectory();
  void put(const std::string& name, const FileShape& shape);
  std::string path_;
};

// The host's menu display before the call (board::ShowMenuScreen). A menu file that is a
// directory makes it throw (reported; tests/robustness holds the regression test): the fuzzers
// go on past it to reach the module.
void ShowMenu(board::Board& board);

// A board for the directory: the menu MAIN, the screen size of the input.
board::BoardSettings MenuBoardSettings(const MenuDirInput& input, uint32_t speed);

}  // namespace fuzz
