/*
 * Checks which record a cursor key moves the highlight to. A case describes its records as blocks
 * with a hotkey and a first corner; Records turns them into highlight records, Find translates the
 * key into a direction and runs the search, and the answer is compared as an index into the case's
 * blocks, with -1 for no option. One table covers the choice among candidates, including the wrap
 * to the opposite side; the other covers the calls that give the current index back.
 */
#include "module/lightbar/direction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/input/keys.h"

namespace {

using lightbar::HighlightRecord;
namespace key = lightbar::key;

// Corners are plain ints here and must lie within -128 to 127, because Records narrows them to
// signed bytes.
struct Block {
  uint8_t hotkey;
  int col;
  int row;
};

// Keeps the order of the blocks, so an index returned by the search is also an index into the
// case's block list.
std::vector<HighlightRecord> Records(const std::vector<Block>& blocks) {
  std::vector<HighlightRecord> records;
  for (const Block& b : blocks) {
    HighlightRecord r;
    r.hotkey = b.hotkey;
    r.colour = 0x10;
    r.col1 = static_cast<int8_t>(b.col);
    r.row1 = static_cast<int8_t>(b.row);
    // The second corner plays no part; keep it far from the first to show that.
    r.col2 = static_cast<int8_t>(b.col + 40);
    // The narrowing wraps for large corners: row 127 + 9 is stored as -120, and column 100 + 40 in
    // the line above as -116.
    r.row2 = static_cast<int8_t>(b.row + 9);
    records.push_back(r);
  }
  return records;
}

int16_t Find(const std::string& list, const std::vector<HighlightRecord>& records, int16_t current,
             uint16_t cursorKey) {
  // Any code other than Up, Down or Left counts as Right, so a case must list cursor keys only.
  const auto direction = cursorKey == key::kUp     ? lightbar::Direction::Up
                         : cursorKey == key::kDown ? lightbar::Direction::Down
                         : cursorKey == key::kLeft ? lightbar::Direction::Left
                                                   : lightbar::Direction::Right;
  return lightbar::FindOptionInDirection(list, records, current, direction);
}

// For cases whose answer must be the same in all four directions.
const std::vector<uint16_t> kAllKeys = {key::kUp, key::kDown, key::kLeft, key::kRight};
// Follows the offered letters in a case's list. Its characters count as offered too, which is why
// a record with hotkey ';' is chosen although the case offers just B.
const std::string kNormal = "\r;\x1b";

// Position across the direction of travel weighs more than distance along it. From A at column 10,
// row 5, Down passes over B, 3 rows below but 2 columns aside, and takes C, 7 rows below in the
// same column.
TEST(FindOptionInDirection, ChoosesByTheTable) {
  struct Case {
    const char* name;
    std::string list;
    std::vector<Block> blocks;
    // Index of the highlighted block, or -1 for none. The current record need not be usable
    // itself: the wrap cases start from X, which their lists do not offer.
    int16_t current;
    std::vector<uint16_t> keys;
    // Index into blocks, not a hotkey, so that two records with the same hotkey can be told apart.
    // In the last case A lies 100 - (-100) = 200 rows ahead and the search still goes on to B, 10
    // rows behind, giving 2.
    int16_t expected;
  } cases[] = {
      // clang-format off
      {"none current: first usable, skipping free and not offered", "B" + kNormal,
       {{0, 10, 5}, {'Z', 10, 6}, {'B', 10, 7}}, -1, kAllKeys, 2},
      {"none current and nothing usable", "B" + kNormal,
       {{0, 10, 5}, {'Z', 10, 6}}, -1, kAllKeys, -1},
      {"none current, no records", "B" + kNormal,
       {}, -1, kAllKeys, -1},
      {"hotkey 0x80 and above never usable, even when offered", "\xC1" "B" + kNormal,
       {{0xC1, 10, 5}, {'B', 10, 7}}, -1, kAllKeys, 1},
      {"';' is usable through the tail alone", "B" + kNormal,
       {{';', 10, 5}, {'B', 10, 7}}, -1, kAllKeys, 0},
      {"lower-case record hotkey is not the offered upper-case one", "B" + kNormal,
       {{'b', 10, 5}, {'B', 10, 7}}, -1, kAllKeys, 1},
      {"straight ahead beats nearer off to the side", "ABC" + kNormal,
       {{'A', 10, 5}, {'B', 12, 8}, {'C', 10, 12}}, 0, {key::kDown}, 2},
      {"equal distance: the later in file order", "ABC" + kNormal,
       {{'A', 10, 5}, {'B', 10, 8}, {'C', 10, 8}}, 0, {key::kDown}, 2},
      {"same row beats the nearer on the next row", "ABC" + kNormal,
       {{'A', 10, 5}, {'B', 30, 5}, {'C', 20, 6}}, 0, {key::kRight}, 1},
      {"up takes the nearest above", "ABC" + kNormal,
       {{'A', 10, 2}, {'B', 10, 4}, {'C', 10, 9}}, 2, {key::kUp}, 1},
      {"left takes the nearest to the left", "ABC" + kNormal,
       {{'A', 2, 5}, {'B', 20, 5}, {'C', 40, 5}}, 2, {key::kLeft}, 1},
      {"records not usable are stepped over", "AC" + kNormal,
       {{'A', 10, 5}, {'B', 10, 7}, {0, 10, 8}, {'C', 10, 9}}, 0, {key::kDown}, 3},
      {"wrap: A then B, B farther behind but farther across", "AB" + kNormal,
       {{'X', 10, 10}, {'A', 10, 5}, {'B', 30, 2}}, 0, {key::kDown}, 1},
      {"wrap: B then A, A less far behind than B", "AB" + kNormal,
       {{'X', 10, 10}, {'B', 30, 2}, {'A', 10, 5}}, 0, {key::kDown}, 1},
      {"wrap: farther behind at the same offset wins", "AB" + kNormal,
       {{'X', 10, 10}, {'A', 10, 5}, {'B', 10, 2}}, 0, {key::kDown}, 2},
      {"wrap: up from the top row goes to the bottom", "AB" + kNormal,
       {{'X', 10, 1}, {'A', 10, 20}, {'B', 12, 10}}, 0, {key::kUp}, 1},
      {"wrap: right from the right edge goes to the left", "AB" + kNormal,
       {{'X', 70, 5}, {'A', 40, 5}, {'B', 5, 5}}, 0, {key::kRight}, 2},
      {"wrap: left from the left edge goes to the right", "AB" + kNormal,
       {{'X', 5, 5}, {'A', 70, 5}, {'B', 40, 5}}, 0, {key::kLeft}, 1},
      {"same first corner is never chosen", "AB" + kNormal,
       {{'A', 10, 5}, {'B', 10, 5}, {'B', 12, 1}}, 0, kAllKeys, 2},
      {"corners are signed: row 0xF0 lies above row 1", "AB" + kNormal,
       {{'X', 10, 10}, {'A', -16, -16}, {'B', 10, 5}}, 0, {key::kDown}, 1},
      {"an offset across of 200 still counts as ahead", "A" + kNormal,
       {{'X', -100, 1}, {'A', 100, 5}}, 0, {key::kDown}, 1},
      {"a distance of exactly 200 is returned though not settled", "A" + kNormal,
       {{'X', 10, -100}, {'A', 10, 100}}, 0, {key::kDown}, 1},
      {"a distance of exactly 200 does not settle: the wrap pass goes on", "AB" + kNormal,
       {{'X', 10, -100}, {'A', 10, 100}, {'B', 10, -110}}, 0, {key::kDown}, 2},
      // clang-format on
  };
  for (const Case& c : cases) {
    const auto records = Records(c.blocks);
    for (uint16_t k : c.keys)
      EXPECT_EQ(Find(c.list, records, c.current, k), c.expected)
          << "case " << c.name << ", key " << std::hex << k;
  }
}

// Nothing ahead and nothing behind on the pressed axis: the highlight stays where it is.
TEST(FindOptionInDirection, UnsettledKeepsTheCurrentOption) {
  // There is no expected column, since the answer is the current index. The limits sit just past
  // 200: columns -100 and 101 are 201 apart, rows -128 and 127 are 255 apart.
  struct Case {
    const char* name;
    std::vector<Block> blocks;
    int16_t current;
    std::vector<uint16_t> keys;
  } cases[] = {
      {"one usable record", {{'A', 10, 5}, {0, 10, 9}}, 0, kAllKeys},
      {"all on the current row",
       {{'A', 10, 5}, {'B', 30, 5}, {'C', 50, 5}},
       1,
       {key::kUp, key::kDown}},
      {"all in the current column",
       {{'A', 10, 5}, {'B', 10, 9}, {'C', 10, 20}},
       1,
       {key::kLeft, key::kRight}},
      {"ahead only beyond 200 across", {{'A', -100, 1}, {'B', 101, 5}}, 0, {key::kDown}},
      {"ahead only beyond 200 away, widened from signed bytes",
       {{'A', 10, -128}, {'B', 10, 127}},
       0,
       {key::kDown}},
  };
  for (const Case& c : cases) {
    const auto records = Records(c.blocks);
    for (uint16_t k : c.keys)
      EXPECT_EQ(Find("ABC" + kNormal, records, c.current, k), c.current)
          << "case " << c.name << ", key " << std::hex << k;
  }
}

}  // namespace
