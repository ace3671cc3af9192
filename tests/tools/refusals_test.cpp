/*
 * Runs the lightbar program on files and arguments that it must refuse or only warn about, and
 * pins the exit status and the text on stderr. The tests rest on one contract: status 1 for a file
 * that cannot be of the expected kind, 2 for arguments that make no sense, and 0 with a warning
 * for stray bytes after the last whole item or record. Tests that need files build them in a
 * temporary directory of their own; the last one compares two runs on the sample menus instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "support/menu_files.h"
#include "support/run_program.h"

namespace {

TEST(Refusals, FilesThatCannotBeTheirKindAreRefusedInOneLine) {
  test::TempDir dir;
  const std::string d = dir.path();
  dir.write("MAIN.ANS", "\x1b[0m\x1b[2J" + std::string(3000, 'x'));
  std::string sauce = "[M] Mail\x1A" + std::string("SAUCE00");
  // The text and its closing 0x1A take 9 bytes and a SAUCE record is 128 bytes long, so the
  // padding puts the signature exactly 128 bytes before the end of the file.
  sauce.resize(9 + 128, ' ');
  dir.write("SAUCE.ANS", sauce);
  // All 900 bytes are the same letter, so nothing ends the prompt field in bytes 4 to 203.
  dir.write("TEXT.PBM", std::string(900, 'x'));
  std::string badItem = test::MenuFileBytes({"", 0x07, 0x0F, {{"Files", 'F'}, {"Mail", 'M'}}});
  // 315 bytes before the items, 514 for item #1 and 4 into item #2 make 833, the byte the message
  // names. Filling all 321 bytes of the text leaves no place for its end, while the prompt and
  // item #1 stay valid.
  std::fill_n(badItem.begin() + 315 + 514 + 4, 321, 'y');
  dir.write("ITEM.PBM", badItem);
  // At 128 bytes a record this is 512 records, one too many. The limit of 65535 bytes is 511 * 128
  // = 65408 plus the 127 bytes that a partial record can have at most.
  dir.write("BIG.GLM", std::string(65536, '\0'));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"screen as a menu",
       {"menu", "show", d + "/MAIN.ANS"},
       d + "/MAIN.ANS: an ANSI screen, not a menu file: it starts with an ANSI escape sequence"},
      {"screen with SAUCE as a menu",
       {"menu", "show", "--json", d + "/SAUCE.ANS"},
       "an ANSI screen, not a menu file: it ends in a SAUCE record"},
      {"screen as a highlight file",
       {"glm", "show", d + "/MAIN.ANS"},
       "an ANSI screen, not a highlight file"},
      {"screen checked as a highlight file",
       {"glm", "check", d + "/SAUCE.ANS"},
       "an ANSI screen, not a highlight file"},
      {"prompt without an end",
       {"menu", "show", d + "/TEXT.PBM"},
       "not a menu file: the prompt at byte 4 does not end within its 200 bytes"},
      {"item text without an end",
       {"menu", "show", d + "/ITEM.PBM"},
       "not a menu file: the text of item #2 (byte 833) does not end within its 321 bytes"},
      {"512 records",
       {"glm", "show", d + "/BIG.GLM"},
       "65536 bytes: a highlight file holds at most 511 records (65535 bytes)"},
  };
  for (const Case& c : cases) {
    const auto result = test::RunLightbar(c.args);
    EXPECT_EQ(result.status, 1) << "case " << c.name << ": " << result.err;
    EXPECT_EQ(result.out, "") << "case " << c.name;
    EXPECT_NE(result.err.find(c.message), std::string::npos)
        << "case " << c.name << ": " << result.err;
    // Exactly one newline: the refusal is a complete line and nothing follows it.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << "case " << c.name;
  }
}

// Regression: a menu whose prompt begins with a colour sequence was taken for an ANSI screen.
TEST(Refusals, APromptWithColoursIsNoScreen) {
  test::TempDir dir;
  dir.write("MAIN.PBM", test::MenuFileBytes({"\x1b[1;33mChoice: ", 0x07, 0x0F, {{"Files", 'F'}}}));
  const auto result = test::RunLightbar({"menu", "show", dir.file("MAIN.PBM")});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("Files"), std::string::npos) << result.out;
}

TEST(Refusals, OddTailsThatTheFormatsAllowAreWarnings) {
  test::TempDir dir;
  // One item ends at 315 + 514 = 829, and 100 more bytes are too few for a second.
  dir.write("M.PBM",
            test::MenuFileBytes({"", 0x07, 0x0F, {{"Files", 'F'}}}) + std::string(100, '\0'));
  // The one record ends at byte 128; the 44 bytes after it are less than another.
  dir.write("M.GLM",
            test::HighlightFileBytes({{'F', 0x10, 1, 1, 2, 1, 0}}) + std::string(44, '\0'));
  struct Case {
    std::vector<std::string> args;
    std::string warning;
  } cases[] = {
      {{"menu", "show", dir.file("M.PBM")},
       "lightbar menu show: warning: " + dir.file("M.PBM") +
           ": 100 bytes after the last whole item (from byte 829): a partial item"},
      {{"glm", "show", "--json", dir.file("M.GLM")},
       "lightbar glm show: warning: " + dir.file("M.GLM") +
           ": 44 bytes after the last whole record (from byte 128): a partial record"},
  };
  for (const Case& c : cases) {
    const auto result = test::RunLightbar(c.args);
    EXPECT_EQ(result.status, 0) << c.args[0] << ": " << result.err;
    EXPECT_FALSE(result.out.empty());
    EXPECT_NE(result.err.find(c.warning), std::string::npos) << result.err;
  }
}

TEST(Refusals, UnknownArgumentsAreNamed) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--frobnicate"}, "lightbar: unknown option '--frobnicate'"},
      {{"frobnicate"}, "lightbar: unknown command 'frobnicate'"},
      {{"glm", "--frobnicate"}, "lightbar: unknown option '--frobnicate' of 'glm'"},
      {{"menu", "fold"}, "lightbar: unknown command 'fold' of 'menu'"},
      {{"glm"}, "A subcommand is required"},
  };
  for (const Case& c : cases) {
    const auto result = test::RunLightbar(c.args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

TEST(Refusals, CallPrettyPrintsTheSameReport) {
  const std::string menus = test::BuildPath("samples/menus");
  // Both runs share one fixed --now, so the time of day cannot make the reports differ.
  const std::vector<std::string> args = {"call",   "--menus",    menus,   "--menu",          "MAIN",
                                         "--keys", "Down Enter", "--now", "2024-01-01 12:00"};
  auto prettyArgs = args;
  prettyArgs.push_back("--pretty");
  const auto plain = test::RunLightbar(args);
  const auto pretty = test::RunLightbar(prettyArgs);
  ASSERT_EQ(pretty.status, 0) << pretty.err;
  EXPECT_EQ(std::count(plain.out.begin(), plain.out.end(), '\n'), 1);
  EXPECT_GT(std::count(pretty.out.begin(), pretty.out.end(), '\n'), 10);
  // Comparing parsed values ignores the layout; parse throws on malformed output, which fails the
  // test as well.
  EXPECT_EQ(nlohmann::json::parse(pretty.out), nlohmann::json::parse(plain.out));
}

}  // namespace
