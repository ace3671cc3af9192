/*
 * Turns fuzzer input into a menu directory on disk and the settings of a board that uses it.
 * ReadMenuDir decodes the input, lay writes its files into the process's one temporary directory,
 * and MenuBoardSettings points a board there. Because that directory is shared, lay must come
 * before the board shows the menu, and the files hold only until the next lay.
 */
#include "fuzz/support/menu_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ios>
#include <stdexcept>

#include "board/menu_files/menu_screen.h"

namespace fuzz {

namespace {
const char* const kFiles[] = {"MAIN.PBM", "GLOBAL.PBM", "MAIN.GLM", "MAIN.ANS"};

void RemoveDirectory() {
  // The error_code form reports failure without throwing, which matters in an exit handler.
  std::error_code ignored;
  std::filesystem::remove_all(MenuDirectory::Instance().path(), ignored);
}
}  // namespace

MenuDirInput ReadMenuDir(FuzzInput& in) {
  MenuDirInput input;
  // Gives 40 to 132 columns and 25 to 60 rows: a byte of 200 means 40 + 14 = 54 columns.
  input.cols = 40 + in.byte() % 93;
  input.rows = 25 + in.byte() % 36;
  input.menu = ReadFileShape(in, kMaxMenuFileSize);
  input.global = ReadFileShape(in, kMaxMenuFileSize);
  input.highlight = ReadFileShape(in, kMaxHighlightFileSize);
  const auto screen = in.part();
  input.screen.assign(screen.begin(), screen.end());
  return input;
}

MenuDirectory& MenuDirectory::Instance() {
  // Never destroyed: the exit handler that removes the directory still needs its path.
  static MenuDirectory* directory = new MenuDirectory;
  return *directory;
}

MenuDirectory::MenuDirectory() {
  // Short: the host keeps the menu directory in an 80-byte field.
  const char* tmp = std::getenv("TMPDIR");
  // A TMPDIR of at most 47 characters gives a path of at most 62, final slash included.
  std::string pattern =
      (tmp && *tmp && std::strlen(tmp) < 48 ? std::string(tmp) : "/tmp") + "/lbfuzz.XXXXXX";
  // mkdtemp writes the name it chose over the X's, so `pattern` holds the real path afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a menu directory");
  path_ = pattern + "/";
  std::atexit(RemoveDirectory);
}

// Expects the name to be free, as lay leaves it: a missing file is made by doing nothing.
void MenuDirectory::put(const std::string& name, const FileShape& shape) {
  const std::string at = file(name);
  switch (shape.kind) {
    case FileKind::Missing:
      return;
    case FileKind::Directory:
      ::mkdir(at.c_str(), 0755);
      return;
    case FileKind::File: {
      std::FILE* out = std::fopen(at.c_str(), "wb");
      if (!out) throw std::runtime_error("cannot write " + at);
      if (!shape.bytes.empty()) std::fwrite(shape.bytes.data(), 1, shape.bytes.size(), out);
      std::fclose(out);
      return;
    }
  }
}

void MenuDirectory::lay(const MenuDirInput& input) {
  for (const char* name : kFiles) {
    std::error_code ignored;
    // Handles a file and a directory alike, since the last input may have left either under this
    // name.
    std::filesystem::remove_all(file(name), ignored);
  }
  put("MAIN.PBM", input.menu);
  put("GLOBAL.PBM", input.global);
  put("MAIN.GLM", input.highlight);
  // An empty screen part leaves MAIN.ANS missing rather than empty.
  if (!input.screen.empty()) put("MAIN.ANS", {FileKind::File, input.screen});
}

std::optional<std::vector<uint8_t>> MenuDirectory::read(const std::string& name) const {
  struct stat info = {};
  // A directory counts as no file, while an empty file gives an empty vector, so callers can tell
  // the two apart.
  if (::stat(file(name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
  std::FILE* in = std::fopen(file(name).c_str(), "rb");
  if (!in) return std::nullopt;
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
  std::fclose(in);
  return bytes;
}

void ShowMenu(board::Board& board) {
  // Only a stream failure is passed over; any other exception still leaves the function.
  try {
    board::ShowMenuScreen(board);
  } catch (const std::ios_base::failure&) {
  }
}

board::BoardSettings MenuBoardSettings(const MenuDirInput& input, uint32_t speed) {
  board::BoardSettings settings;
  settings.menuDirectory = MenuDirectory::Instance().path();
  settings.menuName = kMenuName;
  settings.cols = input.cols;
  settings.rows = input.rows;
  settings.caller.speed = speed;
  return settings;
}

}  // namespace fuzz
