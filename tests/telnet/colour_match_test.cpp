// Every cell of a real terminal (tmux with a telnet client in it, and xterm.js) against the node's
// local screen after many moves of the bar over bright text on a coloured box: the character, the
// foreground, its brightness and the background. Both terminals restore the colour saved with the
// cursor at ESC [ u, which the local screen (as ANSI.SYS) does not.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/menu_files.h"
#include "support/needed_programs.h"
#include "support/npm_packages.h"
#include "support/run_program.h"
#include "support/tmux_pane.h"
#include "telnet/serve_menus.h"
#include "telnet/serve_process.h"
#include "telnet/telnet_client.h"
#include "telnet/xterm_emulator.h"

namespace {

namespace fs = std::filesystem;

// A blue box with bright option texts in three colours, plain text on it, and art beside it; it
// leaves bright yellow in force, so that the cursor the call saves keeps that colour.
std::string BoxScreen() {
  std::string ans = "\x1b[2J\x1b[H\x1b[0;1;35mBright magenta title\x1b[0m";
  for (int row = 2; row <= 8; ++row)
    ans += "\x1b[" + std::to_string(row) + ";5H\x1b[0;44m" + std::string(40, ' ');
  ans += "\x1b[3;7H\x1b[1;37m[F] Files";
  ans += "\x1b[5;7H\x1b[1;33m[M] Messages";
  ans += "\x1b[3;27H\x1b[1;32m[G] Goodbye";
  ans += "\x1b[7;7H\x1b[0;36;44mplain cyan on blue";
  ans += "\x1b[0m\x1b[10;1H\x1b[1;31mred \x1b[0;32mgreen \x1b[1;33myellow\r\n";
  return ans;
}

// Each block ends on its text, so that the bar's last cell is bright.
std::string BoxHighlights() {
  return test::HighlightFileBytes(
      {{'F', 0x30, 7, 3, 15, 3}, {'M', 0x50, 7, 5, 18, 5}, {'G', 0x20, 27, 3, 37, 3}});
}

struct Key {
  const char* bytes;  // as a terminal sends it
  const char* tmux;   // as tmux send-keys names it
};
// Moves over every option and back, a choice and the menu again, more moves.
const Key kKeys[] = {{"\x1b[B", "Down"},  {"\x1b[B", "Down"},  {"\x1b[C", "Right"},
                     {"\x1b[D", "Left"},  {"\x1b[B", "Down"},  {"\x1b[A", "Up"},
                     {"\x1b[C", "Right"}, {"\r", "Enter"},     {" ", "Space"},
                     {"\x1b[B", "Down"},  {"\x1b[C", "Right"}, {"\x1b[D", "Left"},
                     {"\x1b[B", "Down"},  {"\x1b[A", "Up"},    {"\x1b[C", "Right"},
                     {"\x1b[D", "Left"},  {"\x1b[B", "Down"}};

// A pane captured with its SGR sequences, as the node's screen dump has it: each row's
// characters and its attributes, two hex digits a cell.
struct Cells {
  std::vector<std::string> chars;
  std::vector<std::string> attrs;
};

Cells CellsOfCapture(const std::string& capture, int cols, int rows) {
  constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int fg = 7, bg = 0;
  bool bold = false, blink = false, reverse = false;
  const auto apply = [&](int code) {
    if (code == 0) {
      fg = 7, bg = 0, bold = blink = reverse = false;
    } else if (code == 1) {
      bold = true;
    } else if (code == 5) {
      blink = true;
    } else if (code == 7) {
      reverse = true;
    } else if (code == 22) {
      bold = false;
    } else if (code == 25) {
      blink = false;
    } else if (code == 27) {
      reverse = false;
    } else if (code >= 30 && code <= 37) {
      fg = kPcOfAnsi[code - 30];
    } else if (code == 39) {
      fg = 7;
    } else if (code >= 40 && code <= 47) {
      bg = kPcOfAnsi[code - 40];
    } else if (code == 49) {
      bg = 0;
    } else if (code >= 90 && code <= 97) {
      fg = kPcOfAnsi[code - 90], bold = true;
    } else if (code >= 100 && code <= 107) {
      bg = kPcOfAnsi[code - 100], blink = true;
    }
  };
  Cells cells;
  std::string chars, attrs;
  const auto endRow = [&] {
    chars.resize(static_cast<size_t>(cols), ' ');
    while (attrs.size() < static_cast<size_t>(cols) * 2) attrs += "07";
    cells.chars.push_back(chars.substr(0, static_cast<size_t>(cols)));
    cells.attrs.push_back(attrs.substr(0, static_cast<size_t>(cols) * 2));
    chars.clear();
    attrs.clear();
  };
  for (size_t i = 0; i < capture.size() && static_cast<int>(cells.chars.size()) < rows; ++i) {
    const char c = capture[i];
    if (c == '\n') {
      endRow();
    } else if (c == '\x1b' && i + 1 < capture.size() && capture[i + 1] == '[') {
      const size_t end = capture.find_first_of("ABCDEFGHJKSTfmhlsu", i + 2);
      if (end == std::string::npos) break;
      if (capture[end] == 'm') {
        const std::string params = capture.substr(i + 2, end - i - 2);
        if (params.empty()) apply(0);
        for (size_t at = 0; at <= params.size() && !params.empty();) {
          const size_t semi = std::min(params.find(';', at), params.size());
          apply(semi == at ? 0 : std::stoi(params.substr(at, semi - at)));
          at = semi + 1;
        }
      }
      i = end;
    } else {
      const int shownFg = (reverse ? bg : fg) | (bold ? 8 : 0);
      const int shownBg = (reverse ? fg : bg) | (blink ? 8 : 0);
      chars += static_cast<unsigned char>(c) < 0x80 ? c : '?';
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", shownBg << 4 | shownFg);
      attrs += hex;
    }
  }
  while (static_cast<int>(cells.chars.size()) < rows) endRow();
  return cells;
}

// The cells that differ, named by row and column; empty when none do.
std::string Differences(const Cells& shown, const nlohmann::json& screen) {
  std::string out;
  int count = 0;
  for (size_t row = 0; row < shown.chars.size(); ++row) {
    const std::string chars = screen["chars"][row];
    const std::string attrs = screen["attrs"][row];
    for (size_t col = 0; col < shown.chars[row].size(); ++col) {
      const char wanted = chars[col] == '\0' ? ' ' : chars[col];
      const std::string wantedAttr = attrs.substr(col * 2, 2);
      const std::string shownAttr = shown.attrs[row].substr(col * 2, 2);
      if (shown.chars[row][col] == wanted && shownAttr == wantedAttr) continue;
      if (++count <= 20)
        out += "row " + std::to_string(row + 1) + " col " + std::to_string(col + 1) +
               ": terminal '" + shown.chars[row][col] + "' " + shownAttr + ", local '" + wanted +
               "' " + wantedAttr + "\n";
    }
  }
  return count ? std::to_string(count) + " differences\n" + out : "";
}

class ColourMatch : public ::testing::Test {
 protected:
  ColourMatch() {
    dirs.menus.write("MAIN.ANS", BoxScreen());
    dirs.menus.write("MAIN.GLM", BoxHighlights());
  }
  test::ServeProcess serve() {
    return test::ServeProcess({"--open", "--encoding", "cp437", "--menus", dirs.menus.path(),
                               "--menu", "MAIN", "--dump-screens", dirs.screens.path()});
  }
  test::ServeMenus dirs;
};

TEST_F(ColourMatch, XtermJsShowsEveryCellAsTheLocalScreen) {
  SKIP_OR_FAIL_IF_MISSING(test::MissingForNodeScripts("xterm", {"@xterm/headless"}));
  test::ServeProcess server = serve();
  test::TelnetClient caller(server.port(), 80, 25);
  ASSERT_TRUE(caller.waitFor("Goodbye")) << caller.data() << server.log();
  for (const Key& key : kKeys) {
    caller.send(key.bytes);
    caller.waitQuiet(100);
  }
  caller.close();
  const nlohmann::json local = dirs.waitForScreen(1);
  ASSERT_FALSE(local.is_null()) << server.log();
  const auto compared = test::CompareOnTheEmulator(caller.data(), local);
  EXPECT_EQ(compared.out, "same\n") << compared.out << compared.err;
}

TEST_F(ColourMatch, TmuxShowsEveryCellAsTheLocalScreen) {
  SKIP_OR_FAIL_IF_MISSING(
      test::MissingPrograms({{"telnet", "inetutils-telnet"}, {"tmux", "tmux"}}));
  test::ServeProcess server = serve();
  Cells shown;
  {
    test::TmuxPane pane(test::FindProgram("tmux"), test::FindProgram("telnet") + " 127.0.0.1 " +
                                                       std::to_string(server.port()));
    ASSERT_TRUE(pane.waitFor("Goodbye")) << pane.capture() << server.log();
    // The pane settles: the same capture twice, 150 ms apart.
    const auto settle = [&pane] {
      std::string last = pane.capture(true);
      for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        std::string now = pane.capture(true);
        if (now == last) return;
        last = std::move(now);
      }
    };
    settle();
    for (const Key& key : kKeys) {
      pane.keys(key.tmux);
      settle();
    }
    shown = CellsOfCapture(pane.capture(true), 80, 25);
  }  // the pane ends: the caller hangs up, and the node writes its screen
  const nlohmann::json local = dirs.waitForScreen(1);
  ASSERT_FALSE(local.is_null()) << server.log();
  EXPECT_EQ(Differences(shown, local["screen"]), "");
}

}  // namespace
