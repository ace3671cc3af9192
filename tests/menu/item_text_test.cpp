/*
 * Checks the search for an item's text on the screen, from the item codes through the host's macro
 * expansion to the column and row found. LocateItemText is tested as a whole, while
 * FindTextOnScreen and FindFirstOccurrence are tested on cell indexes. Random screens are compared
 * with a simple reference scan kept here, and a counting reader checks how many cells the search
 * touches.
 */
#include "module/menu/item_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "module/menu/screen_search.h"
#include "support/fake_host.h"

namespace {

using lightbar::ScreenAnchor;

// A piece of text on the fake screen; column and row count from 1.
struct Shown {
  int col, row;
  std::string text;
};

// The first match in reading order wins, and a match may run over the end of a row but not past
// the last cell. {0, 0} means not found, while a text that is empty after its codes are dropped
// counts as found at {1, 1}. Characters from 0x80 up do not match even themselves.
TEST(LocateItemText, FindsWhereTheTextStandsOnScreen) {
  struct Case {
    const char* name;
    std::vector<Shown> screen;
    const char* text;
    ScreenAnchor anchor;
  };
  // Fills row 3 up to its edge. Without it, "  Quit" would match the two blank cells at the end of
  // row 3 followed by "Quit" in row 4, as the last case shows with {79, 3}.
  const std::string dashes(80, '-');
  const Case cases[] = {
      {"codes dropped", {{3, 5, "Files"}}, "Files;", {3, 5}},
      {"backslash code", {{10, 2, "Mail"}}, "\\1Mail", {10, 2}},
      {"case matters", {{1, 1, "MAIL"}}, "Mail", {0, 0}},
      {"high character never found", {{1, 3, "Mail\xC4"}}, "Mail\xC4", {0, 0}},
      {"upper one wins", {{40, 3, "Go"}, {10, 3, "Go"}, {5, 7, "Go"}, {1, 9, "Go"}}, "Go", {10, 3}},
      {"runs into the next row", {{78, 1, "abc"}, {1, 2, "def"}}, "abcdef", {78, 1}},
      {"last cells of the screen", {{79, 25, "xy"}}, "xy", {79, 25}},
      {"no row after the last", {{79, 25, "xy"}, {1, 1, "z"}}, "xyz", {0, 0}},
      {"empty text", {}, "", {1, 1}},
      {"empty after codes", {}, ";^\\1", {1, 1}},
      {"spaces are characters",
       {{1, 3, dashes}, {1, 4, "Quit"}, {20, 6, "  Quit"}},
       "  Quit",
       {20, 6}},
      {"without the spaces", {{1, 3, dashes}, {1, 4, "Quit"}, {20, 6, "  Quit"}}, "Quit", {1, 4}},
      {"end of a row is spaces", {{1, 4, "Quit"}}, "  Quit", {79, 3}},
  };
  for (const Case& c : cases) {
    test::FakeHost host;
    for (const Shown& s : c.screen) host.writeScreen(s.col, s.row, s.text);
    EXPECT_EQ(lightbar::LocateItemText(test::FakeHost::Screen(), c.text), c.anchor)
        << "case " << c.name;
  }
}

// The item codes are applied first, so the host is asked once, with "@<USER>@ 3 Msg" and a limit
// of 250. Row 2 shows that unexpanded text as a decoy; the anchor has to be the expanded one in
// row 9.
TEST(LocateItemText, SearchesForTheHostsExpansionOfStepOne) {
  test::FakeHost host;
  host.valueA = 3;
  std::vector<std::pair<std::string, int>> asked;
  host.expandMacros = [&](const std::string& source, int maxLength) {
    asked.emplace_back(source, maxLength);
    std::string out = source;
    const auto at = out.find("@<USER>@");
    if (at != std::string::npos) out.replace(at, 8, "Ann");
    return out;
  };
  host.writeScreen(1, 2, "@<USER>@ 3 Msg");
  host.writeScreen(5, 9, "Ann 3 Msg");
  EXPECT_EQ(lightbar::LocateItemText(test::FakeHost::Screen(), "@<USER>@ ~ Msg;"),
            (ScreenAnchor{5, 9}));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, "@<USER>@ 3 Msg");
  EXPECT_EQ(asked[0].second, 250);
}

// The cells hold x with the attribute byte 'a', so a search that also looked at attribute bytes
// would find the text.
TEST(LocateItemText, ComparesCharactersNotAttributes) {
  test::FakeHost host;
  host.writeScreen(1, 1, "xx", 'a');
  EXPECT_EQ(lightbar::LocateItemText(test::FakeHost::Screen(), "a"), (ScreenAnchor{0, 0}));
}

// The scan as a single forward pass that keeps its partial match, restarting after a failure.
long ReferenceScan(const std::vector<uint8_t>& chars, const std::string& text) {
  // The screen character has to be below 0x80, so a text with a high character cannot be
  // completed.
  auto equal = [](char t, uint8_t s) { return static_cast<uint8_t>(t) == s && s < 0x80; };
  size_t cell = 0, start = 0, length = 0;
  while (cell < chars.size() && length < text.size()) {
    if (equal(text[length], chars[cell])) {
      if (length == 0) start = cell;
      ++length;
      ++cell;
    } else if (length == 0) {
      ++cell;
    } else {
      // The matched cells equal the start of the text, so the next possible start can be read from
      // the text itself. For "aab" on "aaab", two cells match and the third fails; the second 'a'
      // becomes the new start with length 1, and the scan goes on to return 1.
      const size_t again = text.substr(1, length - 1).find(text[0]);
      if (again != std::string::npos) {
        start += again + 1;
        length = 1;
      } else {
        length = 0;
      }
      cell = start + 1;
    }
  }
  // An empty text skips the loop and returns 0, even on a screen without cells.
  return length == text.size() ? static_cast<long>(start) : -1;
}

// The fixed seed lets a failing round be repeated. Sizes start at 0, so empty screens, empty texts
// and texts longer than the screen occur too.
TEST(FindTextOnScreen, AgreesWithTheForwardScanOnRandomScreens) {
  std::mt19937 random(20240601);
  const std::string alphabet = "aab\xC4";
  auto pick = [&](const std::string& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
  };
  for (int round = 0; round < 10000; ++round) {
    const size_t cells = std::uniform_int_distribution<size_t>(0, 30)(random);
    std::vector<uint8_t> chars(cells), bytes;
    for (uint8_t& c : chars) {
      // Listing 'a' twice makes partial matches frequent, which is where restarting can go wrong.
      c = static_cast<uint8_t>(round % 4 == 0 ? pick(alphabet) : pick("aab"));
      bytes.push_back(c);
      // Attributes are drawn from the letters of the texts as well, so mixing them up with
      // characters would change the result.
      bytes.push_back(static_cast<uint8_t>(pick("ab\x07")));
    }
    std::string text(std::uniform_int_distribution<size_t>(0, 6)(random), ' ');
    for (char& c : text) c = round % 8 == 0 ? pick(alphabet) : pick("aab");
    ASSERT_EQ(lightbar::FindTextOnScreen(bytes, text), ReferenceScan(chars, text))
        << "round " << round << " text " << text;
  }
}

// A width of 7 shows that the anchor follows the host's screen size: cell 9 is column 9 % 7 + 1 =
// 3, row 9 / 7 + 1 = 2.
TEST(LocateItemText, AnchorAgreesWithTheForwardScanOnASmallScreen) {
  constexpr int kCols = 7, kRows = 4;
  test::FakeHost host(kCols, kRows);
  std::mt19937 random(7);
  auto pick = [&](const char* from) {
    return from[std::uniform_int_distribution<int>(0, 2)(random)];
  };
  for (int round = 0; round < 500; ++round) {
    std::vector<uint8_t> chars;
    for (int row = 1; row <= kRows; ++row) {
      std::string line(kCols, ' ');
      for (char& c : line) c = pick("xxy");
      // The same line goes to the screen and to the reference cells, and each round overwrites the
      // whole screen, so nothing is left from the round before.
      host.writeScreen(1, row, line);
      chars.insert(chars.end(), line.begin(), line.end());
    }
    std::string text(std::uniform_int_distribution<size_t>(1, 5)(random), ' ');
    for (char& c : text) c = pick("xxy");
    const long s = ReferenceScan(chars, text);
    const ScreenAnchor expected = s < 0 ? ScreenAnchor{}
                                        : ScreenAnchor{static_cast<uint8_t>(s % kCols + 1),
                                                       static_cast<uint8_t>(s / kCols + 1)};
    ASSERT_EQ(lightbar::LocateItemText(test::FakeHost::Screen(), text), expected)
        << "round " << round << " text " << text;
  }
}

// Regression: a screen of near-matches made the search re-read cells after every failed match.
TEST(FindTextOnScreen, ReadsEachCellOnce) {
  struct Case {
    const char* name;
    std::string pattern;  // the screen repeats it
    char last;            // the last cell, 0: as the pattern goes on
    std::string text;
    long at;
    size_t reads;
  };
  // With the odd letter added, the text has 250 characters. On a screen of 'a', starting over at
  // each cell would take 1751 * 250 = 437,750 reads instead of 2000.
  const std::string a249(249, 'a');
  const Case cases[] = {
      {"one character, other one last", "a", 0, a249 + "b", -1, 2000},
      {"other character first", "a", 0, "b" + a249, -1, 2000},
      {"found at the very end", "a", 'b', a249 + "b", 2000 - 250, 2000},
      {"two characters alternating", "ab", 0,
       "abababababababab"
       "c",
       -1, 2000},
      {"found at once", "a", 0, std::string(10, 'a'), 0, 10},
  };
  constexpr size_t kCells = 2000;  // 80 by 25
  for (const Case& c : cases) {
    size_t reads = 0;
    // Stands in for the screen and counts each request, so a cell that is read twice raises the
    // total above the expected number.
    auto charAt = [&](size_t cell) -> uint8_t {
      ++reads;
      if (c.last != 0 && cell == kCells - 1) return static_cast<uint8_t>(c.last);
      return static_cast<uint8_t>(c.pattern[cell % c.pattern.size()]);
    };
    EXPECT_EQ(lightbar::FindFirstOccurrence(kCells, charAt, c.text), c.at) << "case " << c.name;
    EXPECT_EQ(reads, c.reads) << "case " << c.name;
  }
}

}  // namespace
