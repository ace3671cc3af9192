/*
 * Runs the lightbar program's call subcommand as a whole and judges it by its exit status, its
 * JSON report on standard output and its messages on standard error. Tests that need menus fill a
 * temporary directory first and pass its path in --menus. Where a report is expected, status 0 is
 * asserted before the output is parsed. Where a refusal is expected, the status is 1 or 2 and the
 * output must be empty.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/menu_files.h"
#include "support/run_program.h"

namespace {

using nlohmann::json;

// A menu directory whose menu NAME has a menu file without options.
void EmptyMenu(const test::TempDir& menus, const std::string& name) {
  menus.write(name + ".PBM", test::MenuFileBytes({}));
}

TEST(CallCommand, CallerWithoutCapabilityGetsNothing) {
  test::TempDir menus;
  EmptyMenu(menus, "MAIN");
  // Each value sets a single bit: 0, 15 or 16. None of them is enough for the module to act, so
  // the call ends as "returned" with no result, output or hooks, even though a key is scripted.
  for (const char* flags : {"0x0001", "0x8000", "0x10000"}) {
    const auto result = test::RunLightbar({"call", "--menus", menus.path(), "--menu", "MAIN",
                                           "--settings", flags, "--keys", "Enter"});
    // Stops here on failure, showing the program's message; parsing output that is no JSON would
    // throw and hide it.
    ASSERT_EQ(result.status, 0) << result.err;
    const json report = json::parse(result.out);
    EXPECT_TRUE(report["result"].is_null()) << flags;
    EXPECT_EQ(report["output"], "") << flags;
    EXPECT_EQ(report["hooks"], 0) << flags;
    EXPECT_EQ(report["ended"], "returned") << flags;
    EXPECT_EQ(report["keyboard"], "") << flags;
  }
}

TEST(CallCommand, ReportsTheScreenAndCursor) {
  test::TempDir menus;
  EmptyMenu(menus, "MAIN");
  // Settings of 1 are the 0x0001 of the test above, under which nothing is output, so the report
  // shows the untouched starting screen. 40 by 25 is also the smallest size accepted.
  const auto result = test::RunLightbar({"call", "--menus", menus.path(), "--menu", "MAIN",
                                         "--settings", "1", "--cols", "40", "--rows", "25"});
  ASSERT_EQ(result.status, 0) << result.err;
  const json report = json::parse(result.out);
  EXPECT_EQ(report["screen"]["cols"], 40);
  EXPECT_EQ(report["screen"]["rows"], 25);
  ASSERT_EQ(report["screen"]["chars"].size(), 25u);
  EXPECT_EQ(report["screen"]["chars"][0], std::string(40, ' '));
  // Attributes come as two hex digits a cell, so a row of 40 cells is a string of 80 digits; 07 is
  // grey on black. The cursor below counts from 1, so [1, 1] is the top left corner.
  EXPECT_EQ(report["screen"]["attrs"][0], [] {
    std::string hex;
    for (int i = 0; i < 40; ++i) hex += "07";
    return hex;
  }());
  EXPECT_EQ(report["cursor"], json::array({1, 1}));
}

// Status 2 stands for a command line that is refused, status 1 for a module that can't be loaded.
// The size rows sit one step outside each limit: 39 and 133 columns, 24 and 61 rows. Menu names
// are matched by case, so "m" doesn't find M.PBM.
TEST(CallCommand, BadInputGivesAOneLineMessageAndItsStatus) {
  test::TempDir menus;
  EmptyMenu(menus, "M");
  const std::string dir = menus.path();
  // Needs a variable of its own: the table keeps only a pointer from c_str(), which must stay
  // valid until the loop is done.
  const std::string noSuchMenu = "--menu: there is neither " + dir + "/N.PBM nor " + dir + "/N.ANS";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {"unknown option", {"call", "--menus", dir, "--menu", "M", "--bogus"}, 2, "bogus"},
      {"unknown token", {"call", "--menus", dir, "--menu", "M", "--keys", "Up Flurb"}, 2, "Flurb"},
      {"bad wait", {"call", "--menus", dir, "--menu", "M", "--keys", "wait:x"}, 2, "wait:x"},
      {"bad hex", {"call", "--menus", dir, "--menu", "M", "--keys", "hex:1"}, 2, "hex:1"},
      {"no directory", {"call", "--menus", dir + "/none", "--menu", "M"}, 2, "not a directory"},
      {"narrow", {"call", "--menus", dir, "--menu", "M", "--cols", "39"}, 2, "40..132"},
      {"wide", {"call", "--menus", dir, "--menu", "M", "--cols", "133"}, 2, "40..132"},
      {"short", {"call", "--menus", dir, "--menu", "M", "--rows", "24"}, 2, "25..60"},
      {"tall", {"call", "--menus", dir, "--menu", "M", "--rows", "61"}, 2, "25..60"},
      {"settings", {"call", "--menus", dir, "--menu", "M", "--settings", "zz"}, 2, "hexadecimal"},
      {"birth", {"call", "--menus", dir, "--menu", "M", "--birth", "1970-13-01"}, 2, "date"},
      {"now", {"call", "--menus", dir, "--menu", "M", "--now", "yesterday"}, 2, "--now"},
      {"a day the month has not",
       {"call", "--menus", dir, "--menu", "M", "--now", "2024-02-30 10:00"},
       2,
       "--now"},
      {"a negative hour",
       {"call", "--menus", dir, "--menu", "M", "--now", "2024-01-01 -1:30"},
       2,
       "--now"},
      {"path in name", {"call", "--menus", dir, "--menu", "../M"}, 2, "path separator"},
      {"dots in name", {"call", "--menus", dir, "--menu", "..M"}, 2, ".."},
      {"no such menu", {"call", "--menus", dir, "--menu", "N"}, 2, noSuchMenu.c_str()},
      {"mis-cased menu", {"call", "--menus", dir, "--menu", "m"}, 2, "there is neither"},
      {"missing module",
       {"call", "--menus", dir, "--menu", "M", "--module", dir + "/x.pex"},
       1,
       "cannot load module"},
      {"no subcommand", {}, 2, ""},
  };
  for (const auto& c : cases) {
    const auto result = test::RunLightbar(c.args);
    EXPECT_EQ(result.status, c.status) << "case " << c.name << ": " << result.err;
    // An empty fragment is found in any string, so for the row without a subcommand only the
    // status and the empty output are really tested.
    EXPECT_NE(result.err.find(c.message), std::string::npos)
        << "case " << c.name << ": " << result.err;
    EXPECT_TRUE(result.out.empty()) << "case " << c.name;
  }
}

// Help that was asked for goes to standard output with status 0, unlike the refusals above.
TEST(CallCommand, HelpSucceeds) {
  const auto result = test::RunLightbar({"call", "--help"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("--keys"), std::string::npos);
}

}  // namespace

namespace {

// Regression: a call abandoned in edit mode left the module's hooks in the host's registry.
TEST(CallCommand, HostDropsTheHooksOfAnAbandonedCall) {
  test::TempDir menus;
  test::MenuFile menu;
  menus.write("MAIN.PBM", test::MenuFileBytes(menu));
  // AltF is the last key, so the input runs out while the module is in edit mode and the host
  // abandons the call. No --settings is given: the default lets the module run, as the installs
  // counted below show.
  const auto result = test::RunLightbar(
      {"call", "--menus", menus.path(), "--menu", "MAIN", "--keys", "AltF", "--log-calls"});
  ASSERT_EQ(result.status, 0) << result.err;
  const json report = json::parse(result.out);
  EXPECT_EQ(report["ended"], "input exhausted");
  EXPECT_EQ(report["hooks"], 0);
  EXPECT_TRUE(report["result"].is_null());
  // The module did install them: the command hook and the edit hook.
  int installs = 0;
  // Each logged call is an array that begins with its name. Without this count, the zero hooks
  // above would also pass if the module had never installed one.
  for (const auto& call : report["calls"])
    if (call[0] == "hook" && call[1] == "install") ++installs;
  EXPECT_EQ(installs, 2);
}

}  // namespace
