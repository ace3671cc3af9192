// Menu art as sysops have it: options drawn as a key in a colour of its own, lines that end in
// a bare LF, screens taller than the board. Every screen here is made by the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "support/menu_files.h"
#include "support/run_program.h"

namespace {

using nlohmann::json;
using Options = std::vector<std::pair<std::string, std::string>>;

const std::string kKey = "\x1b[1;33m";  // a key's colour: yellow
const std::string kText = "\x1b[0m";    // its text's: light grey

// "KEY text" as menus draw it.
std::string Option(const std::string& key, const std::string& text) {
  // The space after the key still has the key's colour. The reset before the text also holds for
  // whatever is appended after it, so a second Option starts from plain light grey.
  return kKey + key + " " + kText + text;
}

// Gives hotkey and text in the order of the file, so the comparisons check the order too. Every
// hotkey must be a JSON string here: a number would make the conversion throw, and a file that is
// missing or not JSON makes the parse throw.
Options ItemsOf(const std::string& path) {
  std::ifstream in(path);
  const json source = json::parse(in);
  Options out;
  for (const auto& item : source["items"]) out.emplace_back(item["hotkey"], item["text"]);
  return out;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A SAUCE record of an ANSI screen after its end mark.
std::string Sauce(uint32_t fileSize) {
  // The record is 128 bytes, 7 of name and version and 121 zeros, and the 0x1A put in front is the
  // end mark that separates it from the art.
  std::string record = "SAUCE00" + std::string(121, '\0');
  // The size counts the art alone, without mark and record, and is stored low byte first. A test
  // that expects changed art has to build a new record for the new length.
  for (int i = 0; i < 4; ++i) record[90 + i] = static_cast<char>((fileSize >> (8 * i)) & 0xFF);
  record[94] = 1;
  record[95] = 1;
  return "\x1A" + record;
}

// A PSF2 font of two 8x16 glyphs, enough for `preview` to draw.
std::string TinyFont() {
  // The 4 bytes of magic and seven fields of 4 bytes make the header's 32 bytes, a number that is
  // itself one of the fields. After the 1 that announces a Unicode table come 2 glyphs of 16 bytes
  // each, 16 rows high and 8 pixels wide.
  std::string font = std::string("\x72\xB5\x4A\x86", 4);
  for (uint32_t field : {0u, 32u, 1u, 2u, 16u, 16u, 8u})
    for (int i = 0; i < 4; ++i) font += static_cast<char>((field >> (8 * i)) & 0xFF);
  // Both glyphs are blank, as the tests here look at what preview says and not at its picture. In
  // the table behind them 0xFF ends each glyph's entry.
  font += std::string(32, '\0');
  font += std::string(" \xFFX\xFF", 4);
  return font;
}

// Each screen goes through menu new --from, and the options in the written source must match in
// order. The hotkey is the key in upper case. One-letter keys are handed out first; a longer key
// then takes its first letter that is free, and after that a letter of its text: with M given to
// "mail", the key "mm" gets O from "more mail", since its M is taken as well. In "bbs" the B is
// taken, so S is used.
TEST(ArtOptions, KeysInAColourOfTheirOwn) {
  // An empty expected list doubles as the mark of a refused screen, so a case cannot ask for a
  // successful run without options.
  struct Case {
    const char* name;
    std::string screen;
    Options expected;  // none: exit status 1, nothing written
    std::string said;  // on standard output or error, when not empty
  } cases[] = {
      {"a key and its text",
       Option("m", "message area") + "\r\n" + Option("f", "files"),
       {{"M", "message area"}, {"F", "files"}},
       ""},
      {"brightness alone",
       "\x1b[1;37mm \x1b[0;37mmail \x1b[1;37mf \x1b[0;37mfiles",
       {{"M", "mail"}, {"F", "files"}},
       ""},
      {"background alone",
       "\x1b[44mm \x1b[0mmail \x1b[44mf \x1b[0mfiles",
       {{"M", "mail"}, {"F", "files"}},
       ""},
      {"two on a row",
       Option("m", "message area") + "   " + Option("e", "private mail"),
       {{"M", "message area"}, {"E", "private mail"}},
       ""},
      {"one space apart: the next key ends a text",
       Option("m", "mail") + " " + Option("f", "files"),
       {{"M", "mail"}, {"F", "files"}},
       ""},
      {"upper case and digits",
       Option("G", "goodbye") + "\r\n" + Option("1", "first door"),
       {{"G", "goodbye"}, {"1", "first door"}},
       ""},
      {"box drawing around",
       "\xB3" + Option("x", "exit") + "\xB3" + Option("y", "yes") + "\xB3",
       {{"X", "exit"}, {"Y", "yes"}},
       ""},
      {"a pair of marks", Option("</>", "prev/next"), {{"<", "prev"}, {">", "next"}}, ""},
      {"a pair over one text", Option("</>", "pages"), {{"<", "pages"}, {">", "pages"}}, ""},
      {"a pair with the '/' in a colour of its own",
       kKey + "<\x1b[0;37m/" + kKey + "> " + kText + "prev/next  " + Option("q", "quit"),
       {{"<", "prev"}, {">", "next"}, {"Q", "quit"}},
       ""},
      {"a mark in brackets",
       "[/] search  [#] stats  [h] help",
       {{"/", "search"}, {"#", "stats"}, {"H", "help"}},
       ""},
      {"brackets in the key's colour around a '/': the brackets are the keys",
       kKey + "[\x1b[0;37m/" + kKey + "] " + kText + "prev/next area  " + kKey + "[q] " + kText +
           "quit",
       {{"[", "prev"}, {"]", "next area"}, {"Q", "quit"}},
       ""},
      {"brackets and '/' in the key's colour over a split text",
       kKey + "[/] " + kText + "prev/next  " + kKey + "[q] " + kText + "quit",
       {{"[", "prev"}, {"]", "next"}, {"Q", "quit"}},
       ""},
      {"angle brackets",
       "\x1b[34m<\x1b[1;37mm\x1b[0;34m> \x1b[0mmessages  <F>iles  <G>oodbye",
       {{"M", "messages"}, {"F", "<F>iles"}, {"G", "<G>oodbye"}},
       ""},
      {"a mark inside the word", "[F]iles  [m]ail", {{"F", "[F]iles"}, {"M", "[m]ail"}}, ""},
      {"a key of two letters",
       Option("ua", "achievements") + "\r\n" + Option("m", "mail"),
       {{"U", "achievements"}, {"M", "mail"}},
       "(the screen's key \"ua\": U is free)"},
      {"a key of three letters, its first taken",
       Option("b", "bulletins") + "\r\n" + Option("bbs", "bbs list"),
       {{"B", "bulletins"}, {"S", "bbs list"}},
       "(the screen's key \"bbs\": S is free)"},
      {"keys of one letter go first",
       Option("mm", "more mail") + "\r\n" + Option("m", "mail"),
       {{"O", "more mail"}, {"M", "m mail"}},
       "(the screen's key \"mm\": O is free)"},
      {"text elsewhere too: the key goes with it",
       "mail\r\n" + Option("m", "mail") + "\r\n" + Option("f", "files"),
       {{"M", "m mail"}, {"F", "files"}},
       ""},
      {"hotkey taken",
       "[M] Mail\r\n[N] News\r\n" + Option("m", "more"),
       {{"M", "Mail"}, {"N", "News"}},
       "hotkey 'M' (0x4D) again for \"more\""},
      {"a word in another colour than the keys is no key",
       "\x1b[36mto " + kText + "the board\r\n" + Option("m", "mail") + " " + Option("ua", "awards"),
       {{"M", "mail"}, {"U", "awards"}},
       ""},
      {"key names in capitals are no keys",
       Option("ESC", "to quit") + "  " + Option("TAB", "next field") + "\r\n" +
           Option("m", "mail") + " " + Option("f", "files"),
       {{"M", "mail"}, {"F", "files"}},
       ""},
      {"key names alone are no menu",
       Option("ESC", "to quit") + "  " + Option("TAB", "next field"),
       {},
       "no options found"},
      {"one colour throughout is no key", "m message area", {}, "no options found"},
      {"a word of its own colour is no key", Option("welcome", "to the board"), {}, ""},
      {"a letter ending a word is no key", "\x1b[0mfoo" + Option("m", "bar"), {}, ""},
      {"a key without a text", Option("m", "") + "\xB3", {}, "no hotkey-like text"},
      // Screens that are no menu, as art packs have them.
      {"one key alone", Option("m", "message area"), {}, "no menu here: no two options"},
      {"a separator in a colour of its own",
       "files \x1b[1;30m/ " + kText + "mail \x1b[1;30m/ " + kText + "news",
       {},
       "no menu here: its only keys are marks"},
      {"a web address and a bullet",
       "\x1b[36mwww " + kText + "example dot org\r\n" + kKey + "* " + kText + "welcome",
       {},
       "no menu here"},
      {"a web address alone", "\x1b[36mwww " + kText + "example dot org", {}, "no two options"},
  };
  for (const Case& c : cases) {
    // A directory for each case, so that no T.menu.json of an earlier case is there when the file
    // must not exist.
    test::TempDir dir;
    dir.write("S.ANS", c.screen + "\r\n");
    const auto result =
        test::RunLightbar({"menu", "new", "T", "--menus", dir.path(), "--from", dir.file("S.ANS")});
    if (c.expected.empty()) {
      EXPECT_EQ(result.status, 1) << "case " << c.name << ": " << result.out;
      EXPECT_FALSE(std::filesystem::exists(dir.file("T.menu.json"))) << "case " << c.name;
    } else {
      ASSERT_EQ(result.status, 0) << "case " << c.name << ": " << result.err;
      EXPECT_EQ(ItemsOf(dir.file("T.menu.json")), c.expected) << "case " << c.name;
    }
    if (!c.said.empty()) {
      EXPECT_TRUE(Has(result.out + result.err, c.said))
          << "case " << c.name << ": " << result.out << result.err;
    }
  }
}

// What each tool says of a screen: `menu new`, `glm auto` and `preview` on standard error,
// `glm check` as a warning.
// `making` goes to `menu new` and `glm auto` alone.
std::string SaidOf(const test::TempDir& dir, const std::vector<std::string>& extra = {},
                   const std::vector<std::string>& making = {}) {
  // The steps build on each other: menu new writes T.menu.json from T.ANS, menu make turns it into
  // T.PBM, glm auto writes T.GLM for that menu, and check and preview read the results. The caller
  // must have written T.ANS into the directory.
  std::vector<std::string> args = {"menu",     "new",     "T",      "--menus",
                                   dir.path(), "--force", "--from", dir.file("T.ANS")};
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), making.begin(), making.end());
  const auto made = test::RunLightbar(args);
  std::string said = "new:" + made.err + "\n";
  EXPECT_EQ(made.status, 0) << made.err;
  // What menu make prints is not kept, so a note that every other tool gives once occurs four
  // times in the result, once in each labelled part.
  EXPECT_EQ(
      test::RunLightbar({"menu", "make", dir.file("T.menu.json"), "-o", dir.file("T.PBM")}).status,
      0);
  std::vector<std::string> automatic = {"glm", "auto", "T", "--menus", dir.path(), "--force"};
  automatic.insert(automatic.end(), extra.begin(), extra.end());
  automatic.insert(automatic.end(), making.begin(), making.end());
  const auto blocks = test::RunLightbar(automatic);
  EXPECT_EQ(blocks.status, 0) << blocks.err;
  said += "auto:" + blocks.err + "\n";
  std::vector<std::string> check = {"glm",    "check", dir.file("T.GLM"), "--menus", dir.path(),
                                    "--menu", "T"};
  check.insert(check.end(), extra.begin(), extra.end());
  const auto checked = test::RunLightbar(check);
  said += "check:" + checked.out + "\n";
  std::vector<std::string> preview = {"preview",         "--menus", dir.path(),
                                      "--menu",          "T",       "-o",
                                      dir.file("t.png"), "--font",  dir.file("f.psf")};
  preview.insert(preview.end(), extra.begin(), extra.end());
  dir.write("f.psf", TinyFont());
  const auto previewed = test::RunLightbar(preview);
  EXPECT_EQ(previewed.status, 0) << previewed.err;
  said += "preview:" + previewed.err + "\n";
  return said;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(ArtLineEnds, EveryToolNamesABareLineFeed) {
  // Seven characters and ten spaces fill 17 columns. A bare LF only moves the cursor down, so "b
  // beta" then starts in column 18 instead of column 1, and both must give the same two options.
  const std::string first = Option("a", "alpha") + std::string(10, ' ');
  struct Case {
    const char* name;
    std::string screen;
    bool named;
  } cases[] = {
      {"bare LF", first + "\n" + Option("b", "beta") + "\n", true},
      {"some bare", first + "\r\n" + Option("b", "beta") + "\n", true},
      {"CR LF", first + "\r\n" + Option("b", "beta") + "\r\n", false},
      {"a LF behind the end mark", first + "\r\n" + Option("b", "beta") + "\x1A\n\n", false},
  };
  // A screen with a bare LF is taken through the tools twice: first with --as-sent, which builds
  // the files and gives the note four times, then without it, where menu new and glm auto must
  // refuse. The LFs behind the end mark belong to no row of the screen, so that case gives no
  // note.
  for (const Case& c : cases) {
    test::TempDir dir;
    dir.write("T.ANS", c.screen);
    // menu new and glm auto build nothing for a bare LF screen until it is converted, unless
    // told to take it as it is sent.
    const std::vector<std::string> asSent =
        c.named ? std::vector<std::string>{"--as-sent"} : std::vector<std::string>{};
    const std::string said = SaidOf(dir, {}, asSent);
    EXPECT_EQ(Count(said, "in a bare LF"), c.named ? 4u : 0u) << "case " << c.name << ": " << said;
    EXPECT_EQ(Count(said, "lightbar menu crlf " + dir.file("T.ANS")), c.named ? 4u : 0u)
        << "case " << c.name << ": " << said;
    EXPECT_EQ(ItemsOf(dir.file("T.menu.json")), (Options{{"A", "alpha"}, {"B", "beta"}}))
        << "case " << c.name;
    EXPECT_EQ(dir.read("T.ANS"), c.screen) << "case " << c.name << ": left as it is";
    if (!c.named) continue;
    const std::string refusal = "run `lightbar menu crlf " + dir.file("T.ANS") + "` first";
    // The files of the first run are kept to compare with: --force would let the refused runs
    // write over them, so equal contents show that the refusal itself held them back.
    const std::string source = dir.read("T.menu.json"), blocks = dir.read("T.GLM");
    const auto made = test::RunLightbar(
        {"menu", "new", "T", "--menus", dir.path(), "--force", "--from", dir.file("T.ANS")});
    EXPECT_EQ(made.status, 1) << "case " << c.name;
    EXPECT_TRUE(Has(made.err, refusal)) << "case " << c.name << ": " << made.err;
    const auto automatic =
        test::RunLightbar({"glm", "auto", "T", "--menus", dir.path(), "--force"});
    EXPECT_EQ(automatic.status, 1) << "case " << c.name;
    EXPECT_TRUE(Has(automatic.err, refusal)) << "case " << c.name << ": " << automatic.err;
    EXPECT_EQ(dir.read("T.menu.json"), source) << "case " << c.name << ": nothing written";
    EXPECT_EQ(dir.read("T.GLM"), blocks) << "case " << c.name << ": nothing written";
  }
}

TEST(ArtLineEnds, CrlfWritesTheScreenAndKeepsTheOriginal) {
  test::TempDir dir;
  // Two of the three LFs are bare, and the one after "two" must not get a second CR. The art grows
  // from 15 to 17 bytes, and the size in the record has to follow.
  const std::string art = "one\ntwo\r\nthree\n";
  const std::string original = art + Sauce(static_cast<uint32_t>(art.size()));
  dir.write("T.ANS", original);
  const auto done = test::RunLightbar({"menu", "crlf", dir.file("T.ANS")});
  ASSERT_EQ(done.status, 0) << done.err;
  EXPECT_TRUE(Has(done.out, "2 bare LFs made CR LF")) << done.out;
  const std::string fixed = "one\r\ntwo\r\nthree\r\n";
  EXPECT_EQ(dir.read("T.ANS"), fixed + Sauce(static_cast<uint32_t>(fixed.size())));
  EXPECT_EQ(dir.read("T.ANS.orig"), original);

  // Once done, nothing to do; a second original is never written over.
  const auto again = test::RunLightbar({"menu", "crlf", dir.file("T.ANS")});
  EXPECT_EQ(again.status, 0);
  EXPECT_TRUE(Has(again.out, "nothing written")) << again.out;
  // Puts the bare LFs back while T.ANS.orig is still there from the first run. The command must
  // then stop with the screen unchanged, because it could not keep this original without writing
  // over the other.
  dir.write("T.ANS", original);
  const auto kept = test::RunLightbar({"menu", "crlf", dir.file("T.ANS")});
  EXPECT_EQ(kept.status, 1);
  EXPECT_TRUE(Has(kept.err, "T.ANS.orig: already there")) << kept.err;
  EXPECT_EQ(dir.read("T.ANS"), original);

  // -o writes elsewhere and leaves the screen alone.
  const auto elsewhere =
      test::RunLightbar({"menu", "crlf", dir.file("T.ANS"), "-o", dir.file("U.ANS")});
  // The T.ANS.orig left from before does not stop this run, as the screen itself is not replaced
  // and needs no copy.
  EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;
  EXPECT_EQ(dir.read("U.ANS"), fixed + Sauce(static_cast<uint32_t>(fixed.size())));
  EXPECT_EQ(dir.read("T.ANS"), original);

  // A menu file is no screen: its bytes are never rewritten.
  test::MenuFile menu;
  // The text puts an LF without a CR into the menu file, so there is something to convert and the
  // refusal must rest on what kind of file it is.
  menu.options = {{"Mail\n", 'M'}};
  dir.write("T.PBM", test::MenuFileBytes(menu));
  const auto refused = test::RunLightbar({"menu", "crlf", dir.file("T.PBM")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(Has(refused.err, "not a screen")) << refused.err;
  EXPECT_EQ(dir.read("T.PBM"), test::MenuFileBytes(menu));
  EXPECT_FALSE(std::filesystem::exists(dir.file("T.PBM.orig")));
}

TEST(ArtEncoding, AScreenSavedAsUtf8IsNamedAndRecoded) {
  // "╔══╗" and "░▒▓█" as CP437 bytes, and as an editor saving UTF-8 writes them.
  const std::string cp437Art = "\xC9\xCD\xCD\xBB\r\n\xB0\xB1\xB2\xDB\r\n[M] Mail [F] Files\r\n";
  // Four box and four shade characters make the 8 glyphs of the message. Each takes three bytes in
  // UTF-8 and one in CP437, so recoding shortens the art by 16 bytes and the record's size has to
  // change with it. The escapes give UTF-8 only where the compiler encodes plain literals that
  // way.
  const std::string utf8Art =
      "\u2554\u2550\u2550\u2557\r\n\u2591\u2592\u2593\u2588\r\n[M] Mail [F] Files\r\n";
  test::TempDir dir;
  dir.write("T.ANS", utf8Art + Sauce(static_cast<uint32_t>(utf8Art.size())));
  const auto made =
      test::RunLightbar({"menu", "new", "T", "--menus", dir.path(), "--from", dir.file("T.ANS")});
  // Unlike a bare LF, UTF-8 art does not stop menu new: it exits with 0 and names the command that
  // recodes the screen.
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(Has(made.err, "saved as UTF-8 (8 box glyphs")) << made.err;
  EXPECT_TRUE(Has(made.err, "`lightbar menu recode " + dir.file("T.ANS") + "`")) << made.err;

  const auto recoded = test::RunLightbar({"menu", "recode", dir.file("T.ANS")});
  ASSERT_EQ(recoded.status, 0) << recoded.err;
  EXPECT_EQ(dir.read("T.ANS"), cp437Art + Sauce(static_cast<uint32_t>(cp437Art.size())));
  EXPECT_EQ(dir.read("T.ANS.orig"), utf8Art + Sauce(static_cast<uint32_t>(utf8Art.size())));
  // Once CP437, nothing names it and nothing is left to do.
  const auto again = test::RunLightbar(
      {"menu", "new", "T", "--menus", dir.path(), "--force", "--from", dir.file("T.ANS")});
  EXPECT_FALSE(Has(again.err, "UTF-8")) << again.err;
  const auto twice = test::RunLightbar({"menu", "recode", dir.file("T.ANS")});
  EXPECT_EQ(twice.status, 0);
  EXPECT_TRUE(Has(twice.out, "nothing written")) << twice.out;

  // -o leaves the screen alone; a character CP437 has not stops it with nothing written.
  dir.write("U.ANS", utf8Art);
  EXPECT_EQ(
      test::RunLightbar({"menu", "recode", dir.file("U.ANS"), "-o", dir.file("V.ANS")}).status, 0);
  EXPECT_EQ(dir.read("V.ANS"), cp437Art);
  EXPECT_EQ(dir.read("U.ANS"), utf8Art);
  // The euro sign is the one character here that CP437 lacks. The box glyphs before it could be
  // recoded, but the command writes all or nothing and leaves neither a changed screen nor a copy.
  dir.write("W.ANS", utf8Art + "\u20AC\r\n");
  const auto refused = test::RunLightbar({"menu", "recode", dir.file("W.ANS")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(Has(refused.err, "has no place in CP437; nothing written")) << refused.err;
  EXPECT_EQ(dir.read("W.ANS"), utf8Art + "\u20AC\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("W.ANS.orig")));
}

TEST(TallArt, EveryToolNamesWhatScrollsAway) {
  // Rows 1 to N-1 of filler, the option "hidden" on row 2 and "shown" on the last row.
  const auto screen = [](int rows) {
    // The last row has no line end, so the cursor stays on it and the screen takes exactly the
    // given number of rows. It holds two options because menu new finds no menu in fewer than two,
    // and "hidden" may scroll away.
    std::string art;
    for (int row = 1; row < rows; ++row)
      art += (row == 2 ? Option("h", "hidden") : "row " + std::to_string(row)) + "\r\n";
    return art + Option("s", "shown") + " " + Option("t", "tail");
  };
  // The rows lost are those over the board's 25. For 30 rows that is 5, and row 2 with "hidden"
  // goes with them. A line end after row 25 opens a 26th and costs only row 1, so all three
  // options stay. With --rows 30 the screen of 30 rows loses nothing, while for 70 rows no setting
  // would do.
  struct Case {
    const char* name;
    std::string screen;
    std::vector<std::string> extra;
    std::string note;  // none: no note
    Options options;
  } cases[] = {
      {"25 rows", screen(25), {}, "", {{"H", "hidden"}, {"S", "shown"}, {"T", "tail"}}},
      {"a line end after the last row",
       screen(25) + "\r\n",
       {},
       "the screen takes 26 rows: on the board's 25 its top 1 row scrolls away; --rows 26",
       {{"H", "hidden"}, {"S", "shown"}, {"T", "tail"}}},
      {"30 rows",
       screen(30),
       {},
       "the screen takes 30 rows: on the board's 25 its top 5 rows scroll away with the "
       "option \"hidden\"; --rows 30 shows it whole",
       {{"S", "shown"}, {"T", "tail"}}},
      {"30 rows on 30",
       screen(30),
       {"--rows", "30"},
       "",
       {{"H", "hidden"}, {"S", "shown"}, {"T", "tail"}}},
      {"70 rows",
       screen(70),
       {},
       "no board has the rows to show it whole",
       {{"S", "shown"}, {"T", "tail"}}},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    dir.write("T.ANS", c.screen);
    const std::string said = SaidOf(dir, c.extra);
    if (c.note.empty()) {
      EXPECT_FALSE(Has(said, "scroll")) << "case " << c.name << ": " << said;
    } else {
      // Four tools give the note, and the extra arguments reach all of them, so each judges the
      // screen by the same number of rows.
      EXPECT_EQ(Count(said, c.note), 4u) << "case " << c.name << ": " << said;
    }
    EXPECT_EQ(ItemsOf(dir.file("T.menu.json")), c.options) << "case " << c.name;
  }
}

}  // namespace
