/*
 * Runs the lightbar program on bad files, bad command lines and --help, and checks what a caller
 * sees: exit status, output and files left behind. A failure on a file gives status 1, misuse of
 * the command line status 2, and help status 0. The tests of errors share one shape: a temporary
 * directory is filled first, a table of cases names paths in it, and a loop runs the program once
 * per case, labelling each check with the case's name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/run_program.h"

namespace {

TEST(FileTools, FailuresAreOneLineNamingTheFile) {
  test::TempDir dir;
  const std::string d = dir.path();
  // Shorter than the 315-byte header, so reading stops at the file's own size: the message says
  // byte 200.
  dir.write("short.PBM", std::string(200, '\0'));
  // The second comma after "F" is the mistake. It is byte 29 counting from 0, and column 30
  // because columns count from 1.
  dir.write("syntax.json", R"({"records": [ {"hotkey": "F",, }]})");
  // Just col1 is out of range here: 200 is over 127, while the other values fit, so the message
  // must pick out that field by its path, records[0].col1.
  dir.write(
      "corner.json",
      R"({"records": [{"hotkey": "F", "colour": 0, "col1": 200, "row1": 1, "col2": 1, "row2": 1}]})");
  dir.write("field.json", R"({"records": [{"hotky": "F"}]})");
  // Characters count from 0: a is 0, b is 1 and the one CP437 lacks is 2. Its UTF-8 form takes
  // three bytes, yet the message gives the code point, U+4E2D.
  dir.write("wide.json", R"({"items": [{"hotkey": "A", "text": "ab中"}]})");
  // One byte over the limit: 321 against the 320 the field holds.
  dir.write("long.json",
            R"({"items": [{"hotkey": "A", "text": ")" + std::string(321, 'x') + R"("}]})");
  // A source without mistakes, so that in the unwritable output case the missing directory is what
  // fails.
  dir.write("ok.json", R"({"records": []})");
  dir.write("notafont", "hello");
  // Gives preview a screen for --menu M, so it gets as far as the font. With neither M.PBM nor
  // M.ANS the command would end as misuse, status 2.
  dir.write("M.ANS", "Files");
  // message is a part that must occur in the error output, not the whole line; some cases leave
  // out the path or program name before it.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"unreadable glm",
       {"glm", "show", d + "/none.GLM"},
       "lightbar glm show: " + d + "/none.GLM: cannot open: No such file or directory"},
      {"unreadable menu", {"menu", "show", d + "/none.PBM"}, d + "/none.PBM: cannot open"},
      {"truncated menu",
       {"menu", "show", d + "/short.PBM"},
       d + "/short.PBM: truncated at byte 200: a menu file starts with a header of 315 bytes"},
      {"malformed json",
       {"glm", "make", d + "/syntax.json", "-o", d + "/out"},
       d + "/syntax.json: malformed JSON at byte 29 (line 1, column 30)"},
      {"value out of range",
       {"glm", "make", d + "/corner.json", "-o", d + "/out"},
       d + "/corner.json: records[0].col1: 200 is outside -128..127"},
      {"unknown field",
       {"glm", "make", d + "/field.json", "-o", d + "/out"},
       "records[0]: unknown field 'hotky'"},
      {"not cp437",
       {"menu", "make", d + "/wide.json", "-o", d + "/out"},
       "items[0].text: character 2: U+4E2D is not a CP437 character"},
      {"text too long",
       {"menu", "make", d + "/long.json", "-o", d + "/out"},
       "items[0].text: is 321 bytes long; the field holds 320"},
      {"no source",
       {"menu", "make", d + "/none.json", "-o", d + "/out"},
       d + "/none.json: cannot open"},
      {"unwritable output",
       {"glm", "make", d + "/ok.json", "-o", d + "/no/such/dir/X.GLM"},
       d + "/no/such/dir/X.GLM: cannot create"},
      {"no font",
       {"preview", "--menus", d, "--menu", "M", "-o", d + "/out", "--font", d + "/none.psf"},
       d + "/none.psf: cannot open"},
      {"not a font",
       {"preview", "--menus", d, "--menu", "M", "-o", d + "/out", "--font", d + "/notafont"},
       d + "/notafont: not a PSF font (no PSF1 or PSF2 mark) at byte 0"},
  };
  for (const Case& c : cases) {
    const auto result = test::RunLightbar(c.args);
    EXPECT_EQ(result.status, 1) << "case " << c.name << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos)
        << "case " << c.name << ": " << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << "case " << c.name;
    // Nothing here removes /out between cases, so if one leaves it, the checks of later cases can
    // fail too; look at the first case reported.
    EXPECT_FALSE(std::filesystem::exists(d + "/out")) << "case " << c.name << " left a file";
  }
}

TEST(FileTools, MisuseGivesStatusTwo) {
  test::TempDir dir;
  const std::string d = dir.path();
  // The file exists so that status 2 in the glm check cases must come from the options, not from a
  // file that is missing.
  dir.write("X.GLM", "");
  struct Case {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"glm without a command", {"glm"}},
      {"menu without a command", {"menu"}},
      {"show without a file", {"glm", "show"}},
      {"make without output", {"glm", "make", d + "/src.json"}},
      {"menus without menu", {"glm", "check", d + "/X.GLM", "--menus", d}},
      {"menu without menus", {"glm", "check", d + "/X.GLM", "--menu", "X"}},
      {"narrow screen", {"glm", "check", d + "/X.GLM", "--cols", "20"}},
      {"menu name with a path", {"glm", "check", d + "/X.GLM", "--menus", d, "--menu", "../X"}},
      {"preview of no directory",
       {"preview", "--menus", d + "/none", "--menu", "X", "-o", d + "/p.png"}},
      {"preview without output", {"preview", "--menus", d, "--menu", "X"}},
      {"unknown option", {"menu", "show", "--bogus", d + "/X.PBM"}},
      {"menu new without a name or --all", {"menu", "new", "--menus", d}},
      {"menu new with a name and --all", {"menu", "new", "X", "--all", "--menus", d}},
      {"menu new --doors without --all", {"menu", "new", "X", "--menus", d, "--doors", d}},
      {"menu make without a source or --all", {"menu", "make"}},
      {"menu make --all without --menus", {"menu", "make", "--all"}},
      {"glm auto without a name or --all", {"glm", "auto", "--menus", d}},
      {"glm check without a file or --all", {"glm", "check"}},
      {"glm check --all with a file", {"glm", "check", d + "/X.GLM", "--all", "--menus", d}},
      {"glm check --all without --menus", {"glm", "check", "--all"}},
  };
  for (const Case& c : cases) {
    const auto result = test::RunLightbar(c.args);
    // src.json and X.PBM are not written, and their cases still expect 2, not the 1 of a file that
    // cannot be opened: the command line is judged before its files are read.
    EXPECT_EQ(result.status, 2) << "case " << c.name << ": " << result.err;
    EXPECT_FALSE(result.err.empty()) << "case " << c.name;
  }
}

// Regression: a menu without its files was misuse for call (status 2) but a failure for preview
// (status 1); a file of the menu named by --menus and --menu is misuse everywhere.
TEST(FileTools, AMissingFileOfTheNamedMenuIsMisuseForEveryCommand) {
  test::TempDir dir;
  const std::string d = dir.path();
  // Menu A has a screen but no A.PBM or A.GLM, so each case naming A lacks a file that its command
  // needs.
  dir.write("A.ANS", "A screen without a menu file");
  dir.write("X.GLM", "");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"call of no menu",
       {"call", "--menus", d, "--menu", "NONE"},
       "--menu: there is neither " + d + "/NONE.PBM nor " + d + "/NONE.ANS"},
      {"preview of no menu",
       {"preview", "--menus", d, "--menu", "NONE", "-o", d + "/out"},
       "--menu: there is neither " + d + "/NONE.PBM nor " + d + "/NONE.ANS"},
      {"preview --animate without a highlight file",
       {"preview", "--menus", d, "--menu", "A", "--animate", "-o", d + "/out"},
       d + "/A.GLM: no such highlight file"},
      {"glm check of a menu without its menu file",
       {"glm", "check", d + "/X.GLM", "--menus", d, "--menu", "A"},
       d + "/A.PBM: no such menu file"},
      {"glm auto of a menu without its menu file",
       {"glm", "auto", "A", "--menus", d},
       d + "/A.PBM: no such menu file"},
  };
  for (const Case& c : cases) {
    const auto result = test::RunLightbar(c.args);
    EXPECT_EQ(result.status, 2) << "case " << c.name << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos)
        << "case " << c.name << ": " << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << "case " << c.name;
    EXPECT_FALSE(std::filesystem::exists(d + "/out")) << "case " << c.name << " left a file";
    // glm auto would write its highlight file here, beside the menu, so this catches one written
    // before the missing A.PBM is noticed.
    EXPECT_FALSE(std::filesystem::exists(d + "/A.GLM")) << "case " << c.name << " wrote A.GLM";
  }
}

TEST(FileTools, EveryCommandHasHelp) {
  // Rows need at least two words, since the failure labels read args[0] and args[1]; for preview
  // the second is --help itself.
  for (const auto& args : std::vector<std::vector<std::string>>{{"glm", "show", "--help"},
                                                                {"glm", "check", "--help"},
                                                                {"glm", "make", "--help"},
                                                                {"menu", "show", "--help"},
                                                                {"menu", "make", "--help"},
                                                                {"menu", "new", "--help"},
                                                                {"glm", "auto", "--help"},
                                                                {"preview", "--help"}}) {
    const auto result = test::RunLightbar(args);
    EXPECT_EQ(result.status, 0) << args[0] << " " << args[1];
    EXPECT_NE(result.out.find("Usage"), std::string::npos) << args[0] << " " << args[1];
  }
}

}  // namespace
