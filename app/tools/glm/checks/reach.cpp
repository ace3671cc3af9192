/*
 * Treats the lit records as a graph whose edges are the module's answers to the four cursor keys.
 * CheckReach first collects what can be reached from the block the first key lights, then which
 * blocks another block leads to, and reports those with no way in. After that it walks each
 * stacked list down and up and reports the members a walk misses. The second part relies on the
 * first, as it leaves out blocks already reported.
 */
#include "app/tools/glm/checks/reach.h"

#include <algorithm>
#include <set>

#include "app/tools/formats/cp437.h"
#include "app/tools/glm/checks/lists.h"
#include "module/lightbar/direction.h"

namespace app::tools::checks {

namespace {

using lightbar::Direction;
using Kind = GlmFinding::Kind;

constexpr Direction kDirections[] = {Direction::Up, Direction::Down, Direction::Left,
                                     Direction::Right};

// Takes and returns an index into view.records. A `from` of -1 stands for no bar lit yet, and a
// negative result means the key leads nowhere.
int16_t Next(const CallerView& view, int16_t from, Direction direction) {
  return lightbar::FindOptionInDirection(view.hotkeyList, view.records, from, direction);
}

std::string RecordName(size_t record) {
  return "#" + std::to_string(record + 1);
}

std::string Names(const std::vector<size_t>& records) {
  std::string out;
  for (const size_t r : records) out += (out.empty() ? "" : ", ") + RecordName(r);
  return out;
}

// The quoted text is the one shown on the screen, with a general phrase for a record whose hotkey
// no item has.
std::string OptionText(const CallerView& view, size_t record) {
  const auto item = view.itemFor(view.records[record].hotkey);
  return item ? QuotedText(view.screen.before.shownTexts[*item]) : std::string("its option");
}

// The members of `group` that pressing `direction` again and again from `start` lights, in
// order, until the walk leaves the group or comes back.
std::vector<size_t> Walk(const CallerView& view, const std::vector<size_t>& group, size_t start,
                         Direction direction) {
  std::vector<size_t> seen = {start};
  // Each step adds a new member or ends the walk, so as many steps as the group has members are
  // enough.
  for (size_t step = 0; step < group.size(); ++step) {
    const int16_t next = Next(view, static_cast<int16_t>(seen.back()), direction);
    if (next < 0) break;
    const auto at = static_cast<size_t>(next);
    if (std::find(group.begin(), group.end(), at) == group.end()) break;
    if (std::find(seen.begin(), seen.end(), at) != seen.end()) break;
    seen.push_back(at);
  }
  return seen;
}

}  // namespace

void CheckReach(const CallerView& view, std::vector<GlmFinding>& out) {
  // With fewer than two blocks there is nothing to move between.
  if (view.lit.size() < 2) return;
  // Down with nothing lit stands for the first key press; its block is the root of the search.
  const int16_t start = Next(view, -1, Direction::Down);
  if (start < 0) return;
  std::set<size_t> reached = {static_cast<size_t>(start)};
  std::vector<size_t> todo = {static_cast<size_t>(start)};
  while (!todo.empty()) {
    const size_t from = todo.back();
    todo.pop_back();
    for (const Direction direction : kDirections) {
      const int16_t next = Next(view, static_cast<int16_t>(from), direction);
      // A block is queued only when it is new to `reached`, so the search ends even though the
      // keys lead in circles.
      if (next >= 0 && reached.insert(static_cast<size_t>(next)).second)
        todo.push_back(static_cast<size_t>(next));
    }
  }
  // The blocks some key leads to from another: the first one lit may have no way back.
  std::set<size_t> ledTo;
  // `reached` alone would hide a start without a way back, as it holds the start from the outset.
  // If A leads to B but B leads only to itself, both are reached, yet only B is in `ledTo` and A
  // is reported.
  for (const size_t from : reached)
    for (const Direction direction : kDirections) {
      const int16_t next = Next(view, static_cast<int16_t>(from), direction);
      if (next >= 0 && static_cast<size_t>(next) != from) ledTo.insert(static_cast<size_t>(next));
    }
  for (const size_t r : view.lit)
    if (ledTo.count(r) == 0)
      out.push_back(view.about(
          r, Kind::Mistake, "unreachable",
          r == static_cast<size_t>(start)
              ? "the first cursor key lights this block, but from the other blocks no key ever "
                "leads back to it (the module's direction rule)"
              : "no cursor key ever lights this block: from record " + RecordName(start) +
                    ", which the first key lights, the module's direction rule never leads here",
          "the bar never lands on " + OptionText(view, r) + "; only its hotkey chooses it",
          "line the block up with the others (one left edge for a column, one row for a bar); "
          "glm auto --force writes the blocks so"));

  // These rectangles are numbered by position in `lit`, not by record.
  std::vector<Rect> rects;
  for (const size_t r : view.lit) rects.push_back(view.block(r));
  for (const auto& members : StackedLists(rects)) {
    std::vector<size_t> group;
    // Turns positions back into record numbers: with `lit` holding 0, 2 and 5, members 0 and 2 are
    // records 0 and 5.
    for (const size_t m : members) group.push_back(view.lit[m]);
    // StackedLists sorts from the top, so the front is the top block and the back the bottom one.
    const std::vector<size_t> down = Walk(view, group, group.front(), Direction::Down);
    const std::vector<size_t> up = Walk(view, group, group.back(), Direction::Up);
    for (const size_t r : group) {
      if (ledTo.count(r) == 0) continue;  // named above
      // In a list of records 0, 1 and 2, if Down goes from 0 to 2 but Up goes from 2 to 1, record
      // 1 is skipped one way and gets a warning. Missed both ways, it is a mistake.
      const bool byDown = std::find(down.begin(), down.end(), r) != down.end();
      const bool byUp = std::find(up.begin(), up.end(), r) != up.end();
      if (byDown && byUp) continue;
      const std::string keys = !byDown && !byUp ? "Down and Up skip"
                               : !byDown        ? "Down skips"
                                                : "Up skips";
      out.push_back(view.about(
          r, !byDown && !byUp ? Kind::Mistake : Kind::Warning, "skipped-in-list",
          keys + " it in its list of " + std::to_string(group.size()) + " options (records " +
              Names(group) + "): Down from the top lights " + Names(down) +
              ", Up from the bottom " + Names(up),
          "the bar jumps over " + OptionText(view, r) + " as the caller goes down or up the list",
          "give the list's blocks one left edge: Down and Up prefer the block straight below or "
          "above, whatever is nearer; glm auto --force writes the blocks so"));
    }
  }
}

}  // namespace app::tools::checks
