#include "module/lightbar/direction.h"

#include <cstdlib>

namespace lightbar {

namespace {

constexpr int16_t kFarAway = 200;

// A record the cursor keys may land on: a hotkey of 0x20..0x7F that this caller is offered.
bool IsUsable(const HotkeyList& list, const HighlightRecord& record) {
  return static_cast<int8_t>(record.hotkey) > 0x1F && HotkeyListHas(list, record.hotkey);
}

// Distance ahead in the pressed direction (negative: behind) and offset across it, from the
// first corners, each coordinate widened from its signed byte before subtracting.
struct Measure {
  int16_t ahead = 0;
  int16_t across = 0;
};

Measure MeasureFrom(const HighlightRecord& cur, const HighlightRecord& rec, bool horizontal,
                    bool backward) {
  const int16_t curAlong = horizontal ? cur.col1 : cur.row1;
  const int16_t recAlong = horizontal ? rec.col1 : rec.row1;
  const int16_t curAcross = horizontal ? cur.row1 : cur.col1;
  const int16_t recAcross = horizontal ? rec.row1 : rec.col1;
  Measure m;
  m.ahead = static_cast<int16_t>(backward ? curAlong - recAlong : recAlong - curAlong);
  m.across = static_cast<int16_t>(std::abs(curAcross - recAcross));
  return m;
}

}  // namespace

int16_t FindOptionInDirection(const HotkeyList& list, std::span<const HighlightRecord> records,
                              int16_t current, Direction direction) {
  const bool horizontal = IsHorizontal(direction);
  const bool backward = IsBackward(direction);
  const auto count = static_cast<int16_t>(records.size());
  if (current == -1) {
    for (int16_t i = 0; i < count; ++i)
      if (IsUsable(list, records[static_cast<size_t>(i)])) return i;
    return -1;
  }

  const HighlightRecord& cur = records[static_cast<size_t>(current)];
  auto measure = [&](int16_t i) {
    return MeasureFrom(cur, records[static_cast<size_t>(i)], horizontal, backward);
  };
  auto usable = [&](int16_t i) { return IsUsable(list, records[static_cast<size_t>(i)]); };

  // The nearest line ahead: the smallest offset across among the records ahead.
  int16_t bestOffset = kFarAway;
  for (int16_t i = 0; i < count; ++i) {
    if (!usable(i)) continue;
    const Measure m = measure(i);
    if (m.ahead > 0 && m.across <= bestOffset) bestOffset = m.across;
  }

  // The nearest record on that line; of equal distances the last in file order.
  int16_t bestDistance = kFarAway;
  int16_t result = -1;
  for (int16_t i = 0; i < count; ++i) {
    if (!usable(i)) continue;
    const Measure m = measure(i);
    if (m.across == bestOffset && m.ahead > 0 && m.ahead <= bestDistance) {
      bestDistance = m.ahead;
      result = i;
    }
  }
  if (bestDistance < kFarAway) return result;

  // Wrap around to the far side: one pass with two running values, so file order matters.
  int16_t far = 0;
  int16_t nearOffset = kFarAway;
  for (int16_t i = 0; i < count; ++i) {
    if (!usable(i)) continue;
    const Measure m = measure(i);
    const int16_t behind = static_cast<int16_t>(-m.ahead);
    if (behind <= 0 || behind < far) continue;
    far = behind;
    if (m.across <= nearOffset) {
      nearOffset = m.across;
      result = i;
    }
  }
  // Nothing ahead or behind on this axis: the highlight stays where it is.
  return result == -1 ? current : result;
}

}  // namespace lightbar
