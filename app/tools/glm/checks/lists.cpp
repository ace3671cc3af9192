/*
 * Sorts rectangles from the top and deals each into the first group it fits under, starting a new
 * group when none fits. Groups left with a single member are dropped at the end, not earlier,
 * because a later rectangle may still join them.
 */
#include "app/tools/glm/checks/lists.h"

#include <algorithm>
#include <numeric>

namespace app::tools::checks {

namespace {

// Edges are inclusive, so 1 to 5 and 5 to 9 overlap.
bool ColumnsOverlap(const Rect& a, const Rect& b) {
  return a.left <= b.right && b.left <= a.right;
}
bool RowsOverlap(const Rect& a, const Rect& b) {
  return a.top <= b.bottom && b.top <= a.bottom;
}

}  // namespace

std::vector<std::vector<size_t>> StackedLists(const std::vector<Rect>& rects) {
  std::vector<size_t> order(rects.size());
  std::iota(order.begin(), order.end(), 0);
  // This order is what makes each group come out sorted from the top.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return rects[a].top != rects[b].top ? rects[a].top < rects[b].top
                                        : rects[a].left < rects[b].left;
  });
  std::vector<std::vector<size_t>> groups;
  for (const size_t i : order) {
    std::vector<size_t>* home = nullptr;
    for (auto& group : groups) {
      const auto overlaps = [&](size_t m) { return ColumnsOverlap(rects[m], rects[i]); };
      const auto sharesRow = [&](size_t m) { return RowsOverlap(rects[m], rects[i]); };
      // Overlapping one member is enough, so a list may drift sideways: 1 to 10, 8 to 20 and 18 to
      // 30 on successive rows form one group.
      if (std::any_of(group.begin(), group.end(), overlaps) &&
          std::none_of(group.begin(), group.end(), sharesRow)) {
        home = &group;
        break;
      }
    }
    if (home)
      home->push_back(i);
    else
      groups.push_back({i});
  }
  std::erase_if(groups, [](const std::vector<size_t>& g) { return g.size() < 2; });
  return groups;
}

}  // namespace app::tools::checks
