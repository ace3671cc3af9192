/*
 * Builds small menus with a deliberate fault in the screen or the highlight file, and tests how
 * the program names the fault, repairs it and draws it. Write puts the files of menu M into a
 * temporary directory, Check runs `glm check` on them and returns its JSON report, and FindingOf
 * picks one finding out of it. The table test then lets `glm auto` replace the highlight file and
 * checks the same directory again. The remaining tests cover screens that must raise no edge
 * warning, and what `preview` says and paints for a faulty menu.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "support/menu_files.h"
#include "support/run_program.h"
#include "tools/png_file.h"

namespace {

using json = nlohmann::json;
using test::BlockRecord;

// Menu M: a screen, its options and prompt, and a highlight file as a sysop might have made it.
struct Screen {
  // The raw bytes of M.ANS, escape sequences included.
  std::string ans;
  std::vector<test::MenuOption> options;
  std::string prompt;
  // After the hotkey and the colour come left, top, right and bottom, both ends included. With a
  // last field of 0 they are screen positions from 1: 10, 3, 12, 3 covers "One" at (10,3). With 1
  // they are offsets from the first cell of the option's text: 0, 0, 3, 0 covers the four letters
  // of "Mail" wherever it stands.
  std::vector<BlockRecord> blocks;
  std::vector<std::string> size = {};  // --cols and --rows, when not 80x25
};

// The highlight file must bear the menu's name, since `glm auto` and `preview` are given only the
// directory and "M". GLOBAL.PBM is written without options, so every option in these tests comes
// from the screen's own list.
void Write(const test::TempDir& dir, const Screen& screen) {
  test::MenuFile menu;
  menu.options = screen.options;
  menu.prompt = screen.prompt;
  dir.write("M.PBM", test::MenuFileBytes(menu));
  dir.write("GLOBAL.PBM", test::MenuFileBytes({}));
  dir.write("M.ANS", screen.ans);
  dir.write("M.GLM", test::HighlightFileBytes(screen.blocks));
}

// Returns the report and hands the exit status back through `status`. The report is parsed
// whatever the status is, because a run that finds mistakes ends with 1 and still prints its JSON;
// output that is not JSON throws and fails the test.
json Check(const test::TempDir& dir, const Screen& screen, int& status) {
  std::vector<std::string> args = {"glm",    "check", dir.file("M.GLM"), "--menus", dir.path(),
                                   "--menu", "M",     "--json"};
  // The size has to go along: without it, a text at column 125 would be checked against an
  // 80-column screen.
  args.insert(args.end(), screen.size.begin(), screen.size.end());
  const auto result = test::RunLightbar(args);
  status = result.status;
  return json::parse(result.out);
}

// Gives a copy of the first finding with this check name, or nothing. Later findings of the same
// check are not looked at, so a test that expects a certain record relies on it being reported
// first. The report must have a "findings" array, as indexing a const json does not add a missing
// key.
std::optional<json> FindingOf(const json& report, const std::string& check) {
  for (const json& finding : report["findings"])
    if (finding.value("check", "") == check) return finding;
  return std::nullopt;
}

// A 24-row screen ending in CR LF leaves the cursor on the last row: the prompt's new line then
// scrolls the screen up one row after the module has found the texts.
std::string FullHeightScreen() {
  std::string ans = "\x1b[2J";
  // The option texts start in column 7, after two spaces and the mark, so "Mail" takes columns 7
  // to 10 of row 5 and "Files" starts right below it.
  for (int row = 1; row <= 24; ++row)
    ans += (row == 5   ? std::string("  [M] Mail")
            : row == 6 ? std::string("  [F] Files")
                       : "  row " + std::to_string(row)) +
           "\r\n";
  return ans;
}

// Every case goes through the same steps: check the faulty menu, compare the finding, let `glm
// auto` write a new highlight file, check again. Only the highlight file changes in between, so a
// fault in the blocks goes away, while one that lies in the screen or the option texts must still
// be reported.
TEST(ScreenFaults, EachIsNamedByGlmCheckAndFixedByGlmAutoWhereItCanBe) {
  // Covers exactly the letters of "Mail", not the mark before them: with "[M] Mail" at column 10,
  // the text starts at 14 and the bar takes columns 14 to 17. 0x10 is a blue background.
  const BlockRecord overMail{'M', 0x10, 0, 0, 3, 0, 1};
  // The numbers in the cases follow from their screens. The ragged list has its texts at columns
  // 14, 13, 10 and 14, because "(G)oodbye" includes its mark and the others do not. "Mailbox" at
  // column 125 with a right offset of 6 reaches 131. "Press a key" has 11 letters and spaces, so
  // from column 70 it ends in column 80. Of the two overlong lines, 85 characters run 5 past the
  // edge and 81 run 1 past it.
  struct Case {
    const char* name;
    Screen screen;
    std::string check;
    // "mistake" or "warning"; only a mistake makes `glm check` end with status 1.
    std::string kind;
    std::optional<int> record;  // from 1; none for a finding about the screen
    // Empty when the finding names no key.
    std::string hotkey;
    std::string says;  // part of the finding's text
    // True where new blocks are enough to clear the finding.
    bool autoFixes;
  } cases[] = {
      {"a bar in the box's own colour",
       {"\x1b[44m\x1b[2J\x1b[5;10H[M] Mail\x1b[6;10H[F] Files\x1b[0m",
        {{"Mail", 'M'}, {"Files", 'F'}},
        "",
        {overMail, {'F', 0x10, 0, 0, 4, 0, 1}}},
       "invisible-highlight",
       "mistake",
       1,
       "M",
       "blue (0x10) is the background of every cell the block covers",
       true},
      {"a bar in the text's colour",
       {"\x1b[5;10H\x1b[34mMail\x1b[0m", {{"Mail", 'M'}}, "", {overMail}},
       "unreadable-highlight",
       "warning",
       1,
       "M",
       "the highlight's background blue (0x10) is the colour of the text it covers",
       true},
      {"a bar bright where the box is dark",
       {"\x1b[44m\x1b[2J\x1b[5;10HMail\x1b[0m", {{"Mail", 'M'}}, "", {{'M', 0x90, 0, 0, 3, 0, 1}}},
       "dim-highlight",
       "warning",
       1,
       "M",
       "differs from the background of the cells it covers only in brightness",
       true},
      {"ragged left edges",
       {"\x1b[5;10H[M] Mail\x1b[6;10HB) Bulletins\x1b[7;10H(G)oodbye\x1b[8;10H[X] Xtra",
        {{"Mail", 'M'}, {"Bulletins", 'B'}, {"(G)oodbye", 'G'}, {"Xtra", 'X'}},
        "",
        {overMail,
         {'B', 0x10, 0, 0, 3, 0, 1},
         {'G', 0x10, 0, 0, 3, 0, 1},
         {'X', 0x10, 0, 0, 3, 0, 1}}},
       "skipped-in-list",
       "mistake",
       2,
       "B",
       "Down and Up skip it in its list of 4 options",
       true},
      {"two blocks from one corner",
       {"\x1b[3;10HOne\x1b[5;10HTwo\x1b[5;30HThree",
        {{"One", 'O'}, {"Two", 'T'}, {"Three", 'H'}},
        "",
        {{'O', 0x10, 10, 3, 12, 3, 0}, {'T', 0x10, 10, 5, 12, 5, 0}, {'H', 0x10, 10, 5, 14, 5, 0}}},
       "unreachable",
       "mistake",
       2,
       "T",
       "no cursor key ever lights this block",
       true},
      {"the first block with no way back",
       {"\x1b[5;10HXray\x1b[5;30HYak\x1b[8;10HZebra",
        {{"Xray", 'X'}, {"Yak", 'Y'}, {"Zebra", 'Z'}},
        "",
        {{'X', 0x10, 10, 5, 13, 5, 0}, {'Y', 0x10, 10, 5, 12, 5, 0}, {'Z', 0x10, 10, 8, 14, 8, 0}}},
       "unreachable",
       "mistake",
       1,
       "X",
       "the first cursor key lights this block, but from the other blocks no key ever leads back",
       true},
      {"a prompt under full-height art",
       {FullHeightScreen(),
        {{"Mail", 'M'}, {"Files", 'F'}},
        "Your choice: ",
        {overMail, {'F', 0x10, 0, 0, 4, 0, 1}}},
       "prompt-scroll",
       "mistake",
       1,
       "M",
       "scrolls the screen up 1 row after the module has found the option texts",
       true},
      {"a text past column 127",
       {"\x1b[5;125HMailbox",
        {{"Mailbox", 'M'}},
        "",
        {{'M', 0x10, 0, 0, 6, 0, 1}},
        {"--cols", "132"}},
       "past-column-127",
       "mistake",
       1,
       "M",
       "the block reaches column 131, past column 127",
       true},
      {"the caller's name in the text",
       {"\x1b[5;10HMail for Sysop",
        {{"Mail for @<USER>@", 'M'}},
        "",
        {{'M', 0x10, 0, 0, 13, 0, 1}}},
       "caller-dependent-text",
       "warning",
       1,
       "M",
       "\"Mail for Another Caller\" for another",
       false},
      {"a mark with no option",
       {"\x1b[5;10H[M] Mail\x1b[6;10H[X] Extra", {{"Mail", 'M'}}, "", {overMail}},
       "mark-without-option",
       "warning",
       std::nullopt,
       "X",
       "the key 'X' (0x58) with \"Extra\" at (14,6)",
       false},
      {"a full row followed by CR LF",
       {"\x1b[3;1H" + std::string(80, '=') + "\r\n\x1b[5;10HMail", {{"Mail", 'M'}}, "", {overMail}},
       "last-column",
       "warning",
       std::nullopt,
       "",
       "writes in column 80, the last, on row 3 and a line end (CR LF or LF) follows",
       false},
      {"a line running on past the last column",
       {"\x1b[3;1H" + std::string(85, '=') + "\x1b[5;10HMail\x1b[8;1H" + std::string(81, '-'),
        {{"Mail", 'M'}},
        "",
        {overMail}},
       "past-last-column",
       "warning",
       std::nullopt,
       "",
       "runs on past column 80 on rows 3, 8",
       false},
      {"the screen's last cell written, then a line end",
       {"\x1b[5;10HMail\x1b[25;70HPress a key\r\n", {{"Mail", 'M'}}, "", {overMail}},
       "last-row",
       "warning",
       std::nullopt,
       "",
       "writes the last cell of the last row, (80,25), and a line end follows",
       false},
      {"a block two rows above its text",
       {"\x1b[5;10H[M] Mail\x1b[6;10H[F] Files",
        {{"Mail", 'M'}, {"Files", 'F'}},
        "",
        {{'M', 0x10, 0, -2, 3, -2, 1}, {'F', 0x10, 0, 0, 4, 0, 1}}},
       "block-off-text",
       "mistake",
       1,
       "M",
       "covers nothing of its option's text \"Mail\", which the caller sees at (14,5)",
       true},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    Write(dir, c.screen);
    int status = 0;
    const json before = Check(dir, c.screen, status);
    EXPECT_EQ(status, c.kind == "mistake" ? 1 : 0) << "case " << c.name << "\n" << before.dump(1);
    const auto finding = FindingOf(before, c.check);
    // ASSERT, because the lines below dereference the finding; a missing one ends the whole test,
    // later cases included.
    ASSERT_TRUE(finding) << "case " << c.name << ": no " << c.check << " in\n" << before.dump(1);
    EXPECT_EQ((*finding)["kind"], c.kind) << "case " << c.name;
    // A finding about the screen must leave the key out altogether, not give it as 0.
    if (c.record)
      EXPECT_EQ(finding->value("record", 0), *c.record) << "case " << c.name;
    else
      EXPECT_FALSE(finding->contains("record")) << "case " << c.name;
    EXPECT_EQ(finding->value("hotkey", ""), c.hotkey) << "case " << c.name;
    EXPECT_NE(finding->value("text", "").find(c.says), std::string::npos)
        << "case " << c.name << ": " << finding->dump();
    // Whatever the check, a finding has to tell what the caller sees and what to do about it.
    EXPECT_FALSE(finding->value("sees", "").empty()) << "case " << c.name;
    EXPECT_FALSE(finding->value("fix", "").empty()) << "case " << c.name;

    // --force, because Write has already put an M.GLM where the new one goes.
    std::vector<std::string> autoArgs = {"glm", "auto", "M", "--menus", dir.path(), "--force"};
    // The blocks must be laid out for the same screen size that Check uses before and after.
    autoArgs.insert(autoArgs.end(), c.screen.size.begin(), c.screen.size.end());
    const auto written = test::RunLightbar(autoArgs);
    ASSERT_EQ(written.status, 0) << "case " << c.name << "\n" << written.err;
    const json after = Check(dir, c.screen, status);
    if (c.autoFixes) {
      // Stricter than the loss of this one finding: the new file may not bring in any other
      // mistake. Warnings would still pass, as they leave the status at 0.
      EXPECT_EQ(status, 0) << "case " << c.name << "\n" << after.dump(1);
      EXPECT_FALSE(FindingOf(after, c.check)) << "case " << c.name << "\n" << after.dump(1);
    } else {
      EXPECT_TRUE(FindingOf(after, c.check)) << "case " << c.name << "\n" << after.dump(1);
    }
  }
}

// Where no line end follows a write in the last column, every terminal goes on alike: no
// last-column or last-row warning, and a line that only reaches the last column is no overlong one.
TEST(ScreenFaults, EdgeWarningsOnlyWhereALineEndFollows) {
  const BlockRecord overMail{'M', 0x10, 0, 0, 3, 0, 1};
  // Two screens fill row 3 to column 80 and then move the cursor by escape sequence; the third
  // ends in the very last cell with nothing after it. The explicit std::string on the third gives
  // all elements one type, which the braced list needs.
  for (const std::string& ans : {"\x1b[3;1H" + std::string(80, '=') + "\x1b[5;10HMail",
                                 "\x1b[3;1H" + std::string(80, '=') + "\x1b[4;1H\x1b[5;10HMail",
                                 std::string("\x1b[5;10HMail\x1b[25;70HPress a key")}) {
    test::TempDir dir;
    const Screen screen{ans, {{"Mail", 'M'}}, "", {overMail}};
    Write(dir, screen);
    int status = 0;
    const json report = Check(dir, screen, status);
    // Status 0 rules out mistakes only, so the three warnings are looked for by name below.
    EXPECT_EQ(status, 0) << report.dump(1);
    for (const char* check : {"last-column", "last-row", "past-last-column"})
      EXPECT_FALSE(FindingOf(report, check)) << check << " in\n" << report.dump(1);
  }
}

TEST(ScreenFaults, AnimationNamesTheCheckThatKeepsItDark) {
  test::TempDir dir;
  // Blue bars on a blue box: every press of Down would look the same, so the animation is refused
  // with status 1 and the message points to the check that explains why.
  Write(dir, {"\x1b[44m\x1b[2J\x1b[5;10H[M] Mail\x1b[6;10H[F] Files\x1b[0m",
              {{"Mail", 'M'}, {"Files", 'F'}},
              "",
              {{'M', 0x10, 0, 0, 3, 0, 1}, {'F', 0x10, 0, 0, 4, 0, 1}}});
  const auto result = test::RunLightbar(
      {"preview", "--menus", dir.path(), "--menu", "M", "--animate", "-o", dir.file("m.png")});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("Down lights no option the caller can see: record #1 (byte 0), "
                            "hotkey 'M' (0x4D): the highlight cannot be seen"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("(glm check: invisible-highlight)"), std::string::npos) << result.err;
}

TEST(ScreenFaults, AnimationWarnsOfTheOptionsDownLeavesOut) {
  test::TempDir dir;
  // The ragged list from the table again. Some options can still be lit here, so unlike the
  // invisible bars this gives a warning and status 0.
  Write(dir, {"\x1b[5;10H[M] Mail\x1b[6;10HB) Bulletins\x1b[7;10H(G)oodbye\x1b[8;10H[X] Xtra",
              {{"Mail", 'M'}, {"Bulletins", 'B'}, {"(G)oodbye", 'G'}, {"Xtra", 'X'}},
              "",
              {{'M', 0x10, 0, 0, 3, 0, 1},
               {'B', 0x10, 0, 0, 3, 0, 1},
               {'G', 0x10, 0, 0, 3, 0, 1},
               {'X', 0x10, 0, 0, 3, 0, 1}}});
  const auto result = test::RunLightbar(
      {"preview", "--menus", dir.path(), "--menu", "M", "--animate", "-o", dir.file("m.png")});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("warning: glm check finds mistakes the caller would see "
                            "(skipped-in-list): the animation may leave options out"),
            std::string::npos)
      << result.err;
}

// How many pixels of cell (col, row), both from 1, have this colour, for an 8x16 font.
int CountInCell(const test::Picture& picture, int col, int row, uint32_t colour) {
  // Cell (8,5), for example, starts at pixel ((8 - 1) * 8, (5 - 1) * 16) = (56,64). The result
  // lies between 0 and 128, the number of pixels in a cell.
  int count = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x)
      count += picture.pixel((col - 1) * 8 + x, (row - 1) * 16 + y) == colour;
  return count;
}

TEST(ScreenFaults, PreviewShowsTheScreenAfterThePrompt) {
  test::TempDir dir;
  // Only Mail gets a block, so any bar over Files must be Mail's own, left behind by the scroll.
  Write(dir, {FullHeightScreen(),
              {{"Mail", 'M'}, {"Files", 'F'}},
              "Your choice: ",
              {{'M', 0x10, 0, 0, 3, 0, 1}}});
  const auto result =
      test::RunLightbar({"preview", "--menus", dir.path(), "--menu", "M", "-o", dir.file("m.png")});
  ASSERT_EQ(result.status, 0) << result.err;
  const test::Picture picture = test::ReadPng(dir.file("m.png"));
  // Colours are 0xRRGGBB. Column 8, used below, is the second letter of "Mail" and lies inside the
  // bar over columns 7 to 10.
  constexpr uint32_t kBlue = 0x0000AA, kBrightWhite = 0xFFFFFF;
  // Mail, found on row 5, has scrolled to row 4; its bar stays on row 5, over Files.
  EXPECT_EQ(CountInCell(picture, 8, 4, kBlue), 0) << "the bar stands over Mail";
  // More than none is enough, since the letter drawn on the bar takes part of the cell's pixels.
  EXPECT_GT(CountInCell(picture, 8, 5, kBlue), 0) << "no bar one row below Mail";
  // The prompt on the last row, in the menu's colour (light grey stored, bright white shown).
  EXPECT_GT(CountInCell(picture, 1, 25, kBrightWhite), 10) << "no prompt";
}

}  // namespace
