// Whole calls through the module's entry with menu files on disk and the fake host.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lightbar/key_script.h"
#include "module/frame/entry.h"
#include "module/input/keys.h"
#include "support/fake_host.h"
#include "support/menu_files.h"
#include "support/run_program.h"

namespace {

using lbtest::Stroke;
namespace key = lightbar::key;

// Drives the module's entry from start to return against a fake host and checks what reached that
// host. Call prepares a whole situation in its constructor: menu files in a temporary directory,
// the caller's speed, the text on the screen and the scripted strokes. run() then makes the call
// and keyboard() reads what it left behind. One test looks at the host's log up to the first wait
// for a key, the other at the log, keyboard and hooks after the return.
struct Files {
  bool highlights = true;
  std::string prompt = "Your choice: ";
};

// MAIN with the options A, B, C shown on rows 1 to 3, and D, which level 100 may not take;
// a highlight file with a block for each, C's relative to its text.
class Call {
 public:
  Call(std::vector<Stroke> strokes, Files files = {}, uint32_t speed = 0)
      : keys(host, std::move(strokes)) {
    test::MenuFile menu;
    menu.prompt = files.prompt;
    menu.options = {{"A) Alpha", 'A'}, {"B) Beta", 'B'}, {"C) Gamma", 'C'}, {"D) Delta", 'D', 200}};
    dir.write("MAIN.PBM", test::MenuFileBytes(menu));
    dir.write("GLOBAL.PBM", test::MenuFileBytes({}));
    // D gets a block as well, so a test can tell whether Down skips an option that is not offered.
    if (files.highlights)
      dir.write("MAIN.GLM", test::HighlightFileBytes({{'A', 0x10, 1, 1, 8, 1},
                                                      {'B', 0x20, 1, 2, 7, 2},
                                                      {'C', 0x30, 0, 0, 7, 0, 1},
                                                      {'D', 0x40, 1, 4, 8, 4}}));
    host.setMenuDirectory(dir.path() + "/");
    host.speed = speed;
    // The texts must stand on the screen before the entry runs, since C's block carries no
    // position of its own and is placed by its text.
    host.writeScreen(1, 1, "A) Alpha");
    host.writeScreen(1, 2, "B) Beta");
    host.writeScreen(1, 3, "C) Gamma");
    host.writeScreen(1, 4, "D) Delta");
    host.machine.screen.setCursor(1, 6);
    lbtest::NameHooksInLog();
    // The log's length at this moment marks where startup ends. The lambda holds `this`, so a Call
    // has to stay where it was built.
    keys.onFirstWait = [this] { logAtFirstWait = host.log.calls().size(); };
  }

  // Calls the entry; false when the keys ran out before it returned.
  bool run(std::vector<std::string> args = {}) {
    // The program's path takes argv[0], so run({"B"}) passes a count of 2. The pointers borrow
    // from `args`, which lives until the entry has returned.
    std::vector<const char*> argv = {"C:\\PEX\\LIGHTBAR.PEX"};
    for (const auto& a : args) argv.push_back(a.c_str());
    try {
      EXPECT_EQ(ModuleEntry(static_cast<int16_t>(argv.size()), argv.data()), 0);
    } catch (const test::OutOfKeys&) {
      return false;
    }
    return true;
  }

  std::string keyboard() const {
    std::string text;
    for (const auto& k : host.machine.keyboard.contents()) text += static_cast<char>(k.character);
    return text;
  }

  test::TempDir dir;
  test::FakeHost host;
  // Declared after `host`, because it is initialised with `host` and members are built in the
  // order of their declaration.
  lbtest::KeyScript keys;
  size_t logAtFirstWait = 0;
};

TEST(RunStartup, StepsInTheirOrder) {
  struct Case {
    const char* name;
    Files files;
    uint32_t speed;
    bool prompt;
    bool navigation;
  } cases[] = {
      {"local caller with highlight file", {}, 0, true, true},
      {"remote caller", {}, 2400, true, false},
      {"no highlight file", {.highlights = false}, 0, true, false},
      {"empty prompt", {.prompt = ""}, 0, false, true},
  };
  for (const Case& c : cases) {
    Call call({key::kEnter}, c.files, c.speed);
    ASSERT_TRUE(call.run()) << "case " << c.name;
    auto log = lbtest::CompactLog(call.host);
    // The cut was counted on the host's raw log, so it relies on CompactLog giving one entry for
    // each call.
    log.resize(call.logAtFirstWait);
    // The subtraction further down is unsigned: with fewer than two entries it would wrap to a
    // huge count, so the test stops here first.
    ASSERT_GE(log.size(), 2u) << "case " << c.name;
    EXPECT_EQ(log[0], "hook install command") << "case " << c.name;
    EXPECT_EQ(log[1], "print \x1b[s") << "case " << c.name;
    const bool nav = log.back() == "hook install navigation";
    EXPECT_EQ(nav, c.navigation) << "case " << c.name;
    // Between the cursor save and the navigation hook: the prompt, or nothing.
    const size_t promptCalls = log.size() - 2 - (nav ? 1 : 0);
    // Example: four entries ending in the navigation hook leave 4 - 2 - 1 = 1 call for the prompt.
    EXPECT_EQ(promptCalls > 0, c.prompt) << "case " << c.name;
    if (c.prompt) {
      EXPECT_NE(std::find(log.begin(), log.end(), "print Your choice: "), log.end())
          << "case " << c.name;
    }
    // Catches a hook that was installed twice, or earlier than the last step.
    EXPECT_EQ(std::count(log.begin(), log.end(), "hook install navigation"), nav ? 1 : 0)
        << "case " << c.name;
  }
}

TEST(RunStartup, EveryCallEndsWithOneCursorRestoreOneKeyAndNoHook) {
  // Nothing is highlighted at first, so Enter alone gives '\r' and the first Down lands on A.
  // Three Downs reach C, and a fourth goes round to A because D is passed over.
  struct Case {
    const char* name;
    std::vector<Stroke> strokes;
    std::vector<std::string> args;
    Files files;
    uint32_t speed;
    uint32_t settings;
    char result;
  } cases[] = {
      {"Enter", {key::kEnter}, {}, {}, 0, 0x2000, '\r'},
      {"Down, Enter", {key::kDown, key::kEnter}, {}, {}, 0, 0x2000, 'A'},
      {"Down to the relative record",
       {key::kDown, key::kDown, key::kDown, key::kEnter},
       {},
       {},
       0,
       0x2000,
       'C'},
      {"an option not offered is never highlighted",
       {key::kDown, key::kDown, key::kDown, key::kDown, key::kEnter},
       {},
       {},
       0,
       0x2000,
       'A'},
      {"its hotkey is dropped", {'d', key::kEnter}, {}, {}, 0, 0x2000, '\r'},
      {"preselected by argument", {key::kEnter}, {"B"}, {}, 0, 0x2000, 'B'},
      {"remote caller", {Stroke::Line("\x1b[B"), Stroke::Line("\r")}, {}, {}, 9600, 0x2000, 'A'},
      {"settings 0x0002", {'c'}, {}, {}, 0, 0x0002, 'C'},
      {"settings 0x4000", {'c'}, {}, {}, 0, 0x4000, 'C'},
      {"Alt-G, then ';'", {key::kAltG, ';'}, {}, {}, 0, 0x2000, ';'},
      {"edit mode, Esc", {key::kAltF, key::kEsc}, {}, {}, 0, 0x2000, '\r'},
      {"edit mode, a hotkey", {key::kDown, key::kAltF, 'b'}, {}, {}, 0, 0x2000, 'B'},
      {"no highlight file", {key::kDown, key::kEnter}, {}, {.highlights = false}, 0, 0x2000, '\r'},
  };
  for (const Case& c : cases) {
    Call call(c.strokes, c.files, c.speed);
    call.host.setUser(lightbar::user_record::kSettingsFlags, c.settings, 4);
    ASSERT_TRUE(call.run(c.args)) << "case " << c.name;
    // The whole buffer is compared, so a second key left behind fails as surely as a wrong one.
    EXPECT_EQ(call.keyboard(), std::string(1, c.result)) << "case " << c.name;
    EXPECT_EQ(lbtest::PrintCount(call.host, "\x1b[u"), 1) << "case " << c.name;
    EXPECT_EQ(lbtest::PrintCount(call.host, "\x1b[s"), 1) << "case " << c.name;
    EXPECT_EQ(call.host.hooks.count(), 0) << "case " << c.name;
    // As the last entry, the restore comes after everything else the call had logged.
    EXPECT_EQ(lbtest::CompactLog(call.host).back(), "print \x1b[u") << "case " << c.name;
  }
}

}  // namespace
