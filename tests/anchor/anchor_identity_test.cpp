// The screen search of the menu loader gives the same anchors as trying every cell in turn, on
// many random screens of small alphabets, where near-matches and overlaps are everywhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "module/menu/item_text.h"

namespace {

// Every cell in turn, every character of the text against the cells from there; a character of
// 0x80 and above equals no screen character.
long ReferenceFind(const std::vector<uint8_t>& cells, const std::string& text) {
  const size_t count = cells.size() / 2;
  for (size_t start = 0; start + text.size() <= count; ++start) {
    bool all = true;
    for (size_t j = 0; j < text.size() && all; ++j) {
      const auto c = static_cast<uint8_t>(text[j]);
      all = c < 0x80 && cells[2 * (start + j)] == c;
    }
    if (all) return static_cast<long>(start);
  }
  return -1;
}

struct Case {
  const char* name;
  std::string alphabet;
};

TEST(AnchorIdentity, RandomScreensGiveTheAnchorsOfTheReference) {
  const Case cases[] = {
      {"one character", "a"},
      {"two characters", "ab"},
      {"three characters", "aab"},
      {"spaces and a letter", "   x"},
      {"a character of 0x80 and above", std::string("a") + '\xC4'},
      {"bytes around 0x80", std::string("\x7F\x80\xFF", 3)},
  };
  std::mt19937 random(20261222);
  for (const Case& c : cases) {
    std::uniform_int_distribution<size_t> pick(0, c.alphabet.size() - 1);
    int found = 0;
    for (int round = 0; round < 2000; ++round) {
      const int cols = std::uniform_int_distribution<int>(1, 12)(random);
      const int rows = std::uniform_int_distribution<int>(1, 5)(random);
      std::vector<uint8_t> cells(static_cast<size_t>(2 * cols * rows));
      for (size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = static_cast<uint8_t>(c.alphabet[pick(random)]);
        cells[i + 1] = static_cast<uint8_t>(random() & 0xFF);  // attributes play no part
      }
      // Half the texts are cut from the screen itself, often across the end of a row.
      std::string text;
      const auto length = std::uniform_int_distribution<size_t>(0, 9)(random);
      const size_t count = cells.size() / 2;
      if (round % 2 == 0 && length <= count) {
        const size_t start = std::uniform_int_distribution<size_t>(0, count - length)(random);
        for (size_t j = 0; j < length; ++j) text += static_cast<char>(cells[2 * (start + j)]);
      } else {
        for (size_t j = 0; j < length; ++j) text += c.alphabet[pick(random)];
      }
      const long expected = ReferenceFind(cells, text);
      found += expected >= 0;
      ASSERT_EQ(lightbar::FindTextOnScreen(cells, text), expected)
          << "case " << c.name << ", round " << round << ", " << cols << "x" << rows
          << " screen, text of " << text.size();
    }
    EXPECT_GT(found, 0) << "case " << c.name;  // the rounds cover found texts too
  }
}

}  // namespace
