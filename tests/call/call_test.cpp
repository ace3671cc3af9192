// Whole calls of the module file through `lightbar call`, with a small menu on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/menu_files.h"
#include "support/run_program.h"

namespace {

using nlohmann::json;

// MAIN: A and C on row 2, B and D on row 4; C's block is relative to its text.
class MenuDir {
 public:
  explicit MenuDir(bool highlights = true) {
    test::MenuFile menu;
    menu.options = {{"A) Alpha", 'A'}, {"B) Beta", 'B'}, {"C) Gamma", 'C'}, {"D) Delta", 'D'}};
    dir.write("MAIN.PBM", test::MenuFileBytes(menu));
    dir.write("GLOBAL.PBM", test::MenuFileBytes({}));
    // C has a colour of its own so that a test can tell whether a highlight keeps the foreground.
    // The text leaves the cursor at row 6, column 1, where a clean call must put it back.
    dir.write("MAIN.ANS",
              "\x1b[2;3HA) Alpha\x1b[2;30H\x1b[1;33mC) Gamma\x1b[0m"
              "\x1b[4;3HB) Beta\x1b[4;30HD) Delta\x1b[6;1H");
    if (highlights)
      dir.write("MAIN.GLM", test::HighlightFileBytes({{'A', 0x10, 3, 2, 10, 2},
                                                      {'B', 0x20, 3, 4, 9, 4},
                                                      {'C', 0x30, 0, 0, 7, 0, 1},
                                                      {'D', 0x40, 30, 4, 37, 4}}));
  }

  // Runs the program once on this directory at a fixed date and time and returns its parsed
  // report. Options in `extra` go after the fixed ones.
  json call(const std::string& keys, std::vector<std::string> extra = {}) const {
    std::vector<std::string> args = {"call", "--menus", dir.path() + "/",   "--menu",
                                     "MAIN", "--now",   "2026-01-05 10:00", "--keys",
                                     keys};
    args.insert(args.end(), extra.begin(), extra.end());
    // PrintedCount reads the call log, so the option is added unless the test has passed it
    // already.
    if (std::find(args.begin(), args.end(), "--log-calls") == args.end())
      args.push_back("--log-calls");
    const auto result = test::RunLightbar(args);
    // An ASSERT cannot be used in a function that returns a value. After a failed run the parse
    // still follows, and it throws if the output is not JSON.
    EXPECT_EQ(result.status, 0) << result.err;
    return json::parse(result.out);
  }

  // The menu as the host shows it before the call: a caller the module does nothing for.
  json before() const { return call("", {"--settings", "0x0001"}); }

  test::TempDir dir;
};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The search resumes one character after each match, so overlapping matches count: "aa" is found
  // twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// How often the module printed `part` (the encoder may use ESC [ u as a move of its own).
size_t PrintedCount(const json& report, const std::string& part) {
  // Log entries are arrays with the call's name first and, for a print, its text second. A
  // sequence split over two prints would not be counted. The report must contain "calls", since
  // indexing a const JSON object requires the key to exist.
  size_t n = 0;
  for (const json& call : report["calls"])
    if (call[0] == "print") n += Count(call[1].get<std::string>(), part);
  return n;
}

// The call returned with `result`, one cursor save and restore, no hook left, and the menu on
// screen as before.
void ExpectCleanEnd(const json& report, const json& before, const std::string& result,
                    const std::string& name) {
  EXPECT_EQ(report["ended"], "returned") << "case " << name;
  EXPECT_EQ(report["result"], result) << "case " << name;
  // The chosen key must be reported as the result and also be waiting in the keyboard buffer.
  EXPECT_EQ(report["keyboard"], result) << "case " << name;
  EXPECT_EQ(report["hooks"], 0) << "case " << name;
  EXPECT_EQ(Count(report["output"], "\x1b[s"), 1u) << "case " << name;
  EXPECT_EQ(PrintedCount(report, "\x1b[s"), 1u) << "case " << name;
  EXPECT_EQ(PrintedCount(report, "\x1b[u"), 1u) << "case " << name;
  // The comparison takes in the colours as well as the characters, so a highlight left behind
  // fails here. `before` must come from the same menu directory.
  EXPECT_EQ(report["screen"], before["screen"]) << "case " << name;
  EXPECT_EQ(report["cursor"], before["cursor"]) << "case " << name;
}

// Keys typed in one call and the result the call returns.
struct KeysCase {
  const char* name;
  const char* keys;
  // The hotkey of the chosen option, or "\r" when Enter is pressed with nothing highlighted.
  const char* result;
};

// Each case, called at each line speed, ends cleanly with its result.
template <size_t N>
void ExpectCleanEnds(const MenuDir& menus, const json& before, const KeysCase (&cases)[N],
                     std::initializer_list<const char*> speeds) {
  for (const KeysCase& c : cases) {
    for (const char* speed : speeds) {
      const std::string name = std::string(c.name) + " at speed " + speed;
      // Each pairing of case and speed is a separate run, so no key or highlight carries over. One
      // `before` serves all speeds, which means the final screen may not depend on the speed.
      ExpectCleanEnd(menus.call(c.keys, {"--speed", speed}), before, c.result, name);
    }
  }
}

TEST(LightbarCall, LocalAndRemoteCallersMoveAndSelect) {
  const MenuDir menus;
  const json before = menus.before();
  // Guards the comparisons that follow: two blank screens would also be equal. Row 2 is index 1
  // and column 3 is index 2.
  ASSERT_EQ(before["screen"]["chars"][1].get<std::string>().substr(2, 8), "A) Alpha");
  // A and C are the left and right of the upper row, with B and D below them. The first arrow key
  // just lights A, whether it is Down or Up, so B takes two Downs. Left from A wraps along the row
  // to C. Esc removes the highlight, while a letter that is no hotkey leaves it in place.
  const KeysCase cases[] = {
      {"Enter with nothing highlighted", "Enter", "\r"},
      {"Down, Enter", "Down Enter", "A"},
      {"Down, Down", "Down Down Enter", "B"},
      {"Down, Right: the relative block", "Down Right Enter", "C"},
      {"Down, Right, Down", "Down Right Down Enter", "D"},
      {"Down, Down, Right", "Down Down Right Enter", "D"},
      {"Left wraps to the right", "Down Left Enter", "C"},
      {"Up with nothing highlighted", "Up Enter", "A"},
      {"Esc, Enter", "Down Esc Enter", "\r"},
      {"a hotkey", "Down d", "D"},
      {"a letter that is no hotkey", "Down x Enter", "A"},
      {"F1 and Home do nothing", "Down F1 Home Enter", "A"},
      {"';'", "Down ;", ";"},
  };
  // The same keys must give the same results as local key presses and as a remote terminal's
  // escape sequences.
  ExpectCleanEnds(menus, before, cases, {"0", "38400"});
}

// Regression: at the local console an extended key the lightbar ignores stayed recorded by the
// navigation hook and was read in place of the next key, so that Enter or a hotkey was lost.
TEST(LightbarCall, AtTheLocalConsoleAnIgnoredKeyLosesNoKey) {
  const MenuDir menus;
  const json before = menus.before();
  // Each case puts ignored keys right before one that matters. In "Down CtrlRight Down Enter" the
  // second Down must still move from A to B; if it were lost, the result would be A.
  const KeysCase cases[] = {
      {"PgDn, then Enter", "Down PgDn Enter", "A"},
      {"PgUp, then Enter", "Down Down PgUp Enter", "B"},
      {"F5 to F8, then Enter", "Down F5 F6 F7 F8 Enter", "A"},
      {"Ctrl-Left, then a hotkey", "Down CtrlLeft d", "D"},
      {"Ctrl-Right, then Down", "Down CtrlRight Down Enter", "B"},
      {"PgDn with nothing highlighted, then Enter", "PgDn Enter", "\r"},
  };
  // The navigation hook is installed for local callers alone, so speed 0 is the one to run.
  ExpectCleanEnds(menus, before, cases, {"0"});
}

TEST(LightbarCall, HighlightIsPaintedOnTheCallersScreen) {
  const MenuDir menus;
  // No Enter is sent. The input runs out while C is highlighted, so the report shows the screen in
  // mid-call, before anything is restored.
  const json report = menus.call("Down Right wait:1", {"--speed", "38400"});
  EXPECT_EQ(report["ended"], "input exhausted");
  // C on a cyan background with its own bright yellow foreground; A back to its own colours.
  EXPECT_EQ(report["screen"]["attrs"][1].get<std::string>().substr(2 * 29, 16), "3E3E3E3E3E3E3E3E");
  // A cell's colour is two hex digits, so column 3 starts at digit 4 and 16 digits cover the eight
  // cells of "A) Alpha". For C, the 0x30 of its record and the foreground E of its text make 3E.
  EXPECT_EQ(report["screen"]["attrs"][1].get<std::string>().substr(2 * 2, 16), "0707070707070707");
}

TEST(LightbarCall, EscapeSequencesSplitOnTheLine) {
  const MenuDir menus;
  const json before = menus.before();
  // A token is handed over when the host has nothing left to read, so the gap between two hex
  // tokens is the split on the line. 1B 5B 42 is cursor down: sent twice it reaches B, and sent
  // once in two parts it must still count as one move, to A.
  const KeysCase cases[] = {
      {"whole", "hex:1B5B42 hex:1B5B42 Enter", "B"},
      {"split after '['", "hex:1B5B hex:42 Enter", "A"},
      {"split after 'O': F1 does nothing", "hex:1B4F hex:50 Enter", "\r"},
      {"unknown final byte is Esc", "Down hex:1B5B5A Enter", "\r"},
      // Nothing follows ESC while the key read polls: a lone Esc, then '[' and 'b' typed.
      {"split after ESC", "Down hex:1B hex:5B62", "B"},
  };
  ExpectCleanEnds(menus, before, cases, {"38400"});
}

TEST(LightbarCall, PreselectionByArgument) {
  const MenuDir menus;
  // A preselected option is also where the arrow keys start: from B, Right goes straight to D. An
  // argument that matches no hotkey highlights nothing, so Enter returns "\r".
  const json before = menus.before();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* keys;
    const char* result;
  } cases[] = {
      {"B", {"--arg", "B"}, "Enter", "B"},
      {"B, then Right", {"--arg", "B"}, "Right Enter", "D"},
      {"b: no case folding", {"--arg", "b"}, "Enter", "\r"},
      {"empty", {"--arg", ""}, "Enter", "\r"},
  };
  for (const Case& c : cases) ExpectCleanEnd(menus.call(c.keys, c.args), before, c.result, c.name);
}

TEST(LightbarCall, HostCallsAroundTheLoop) {
  const MenuDir menus;
  struct Case {
    const char* name;
    const char* speed;
    // What the log must start and end with. The command hook goes in before the cursor is saved
    // and comes out before it is restored; a local caller's navigation hook is the last in and the
    // first out.
    json first;
    json last;
  } cases[] = {
      {"local caller", "0",
       json::array({json::array({"hook", "install", "command"}), json::array({"print", "\x1b[s"}),
                    json::array({"hook", "install", "navigation"})}),
       json::array({json::array({"hook", "remove", "navigation"}),
                    json::array({"hook", "remove", "command"}), json::array({"print", "\x1b[u"})})},
      {"remote caller", "2400",
       json::array({json::array({"hook", "install", "command"}), json::array({"print", "\x1b[s"})}),
       json::array({json::array({"hook", "remove", "command"}), json::array({"print", "\x1b[u"})})},
  };
  for (const Case& c : cases) {
    const json report = menus.call("Down Enter", {"--speed", c.speed, "--log-calls"});
    const json& calls = report["calls"];
    // The slices below need this many entries. As `first` is not empty, the check also keeps the
    // index of the entry before the tail from wrapping below zero.
    ASSERT_GE(calls.size(), c.first.size() + c.last.size()) << "case " << c.name;
    const auto firstCount = static_cast<long>(c.first.size());
    const auto lastCount = static_cast<long>(c.last.size());
    const auto head = json(std::vector<json>(calls.begin(), calls.begin() + firstCount));
    const auto tail = json(std::vector<json>(calls.end() - lastCount, calls.end()));
    EXPECT_EQ(head, c.first) << "case " << c.name;
    EXPECT_EQ(tail, c.last) << "case " << c.name;
    // The last block repaint comes right before the hooks go.
    const json& restore = calls[calls.size() - c.last.size() - 1];
    EXPECT_EQ(restore[0], "gotoxy") << "case " << c.name;
  }
}

TEST(LightbarCall, CapabilityTest) {
  const MenuDir menus;
  const json before = menus.before();
  struct Case {
    const char* settings;
    bool goesOn;
  } cases[] = {{"0x0002", true},  {"0x2000", true},  {"0x4000", true},
               {"0x0001", false}, {"0x8000", false}, {"0x10000", false}};
  for (const Case& c : cases) {
    // Each value is a single bit, and any one of the first three is enough for the module to go
    // on.
    const json report = menus.call("Down Enter", {"--settings", c.settings});
    if (c.goesOn) {
      ExpectCleanEnd(report, before, "A", c.settings);
    } else {
      // A caller without the capability must see no trace of the call: the result is null rather
      // than an empty string, no key is queued, and not even the cursor save is sent.
      EXPECT_EQ(report["ended"], "returned") << "case " << c.settings;
      EXPECT_TRUE(report["result"].is_null()) << "case " << c.settings;
      EXPECT_EQ(report["keyboard"], "") << "case " << c.settings;
      EXPECT_EQ(report["output"], "") << "case " << c.settings;
      EXPECT_EQ(report["hooks"], 0) << "case " << c.settings;
    }
  }
}

TEST(LightbarCall, EditModeEndsTheCall) {
  const MenuDir menus;
  // AltF switches edit mode on. Esc then ends the call as a plain Enter would, also after six
  // seconds without a key, and a hotkey still selects its option.
  const KeysCase cases[] = {
      {"Esc", "AltF Esc", "\r"},
      {"a hotkey", "Down AltF c", "C"},
      {"after a timeout", "AltF wait:6 Esc", "\r"},
  };
  for (const KeysCase& c : cases) {
    // The checks are written out here because ExpectCleanEnd would also compare the screen and the
    // cursor, which these cases leave open.
    const json report = menus.call(c.keys, {"--log-calls"});
    EXPECT_EQ(report["ended"], "returned") << "case " << c.name;
    EXPECT_EQ(report["result"], c.result) << "case " << c.name;
    EXPECT_EQ(report["keyboard"], c.result) << "case " << c.name;
    EXPECT_EQ(report["hooks"], 0) << "case " << c.name;
    EXPECT_EQ(PrintedCount(report, "\x1b[u"), 1u) << "case " << c.name;
    const json& calls = report["calls"];
    EXPECT_NE(std::find(calls.begin(), calls.end(), json::array({"editmode", "on"})), calls.end())
        << "case " << c.name;
    // Restoring the cursor must be the very last host call, after the hooks have gone.
    EXPECT_EQ(calls.back(), json::array({"print", "\x1b[u"})) << "case " << c.name;
  }
}

TEST(LightbarCall, MenuWithoutHighlightFile) {
  // Leaves MAIN.GLM unwritten, so there are no blocks to move between; hotkeys and Enter must work
  // without them.
  const MenuDir menus(false);
  const json before = menus.before();
  const KeysCase cases[] = {
      {"cursor keys and Esc do nothing", "Down Right Esc Enter", "\r"},
      {"a hotkey", "Down b", "B"},
  };
  for (const KeysCase& c : cases)
    for (const char* speed : {"0", "38400"}) {
      const json report = menus.call(c.keys, {"--speed", speed});
      ExpectCleanEnd(report, before, c.result, std::string(c.name) + " at speed " + speed);
      // Nothing drawn: the output is the cursor save and restore alone.
      EXPECT_EQ(report["output"], "\x1b[s\x1b[u") << "case " << c.name << " at speed " << speed;
    }
}

}  // namespace
