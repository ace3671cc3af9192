#include "bench/screen_bound.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <queue>
#include <string>

#include "bench/line_bytes.h"

namespace bench {

namespace {

constexpr size_t kInfinite = std::numeric_limits<size_t>::max() / 4;

// A colour state: the rendition as SGR set it, and whether SGR 7 shows it reversed.
constexpr int kStates = 512;
constexpr int kUnknown = kStates;  // not known: the first parameter must be 0
int Rendition(int state) {
  return state & 0xFF;
}
bool Reversed(int state) {
  return state >= 256;
}
uint8_t Swapped(int rendition) {
  return static_cast<uint8_t>((rendition & 0x88) | (rendition & 7) << 4 | (rendition >> 4 & 7));
}
// The two states that show an attribute.
std::array<int, 2> StatesShowing(uint8_t attribute) {
  return {attribute, Swapped(attribute) | 256};
}
// The attribute a state shows.
uint8_t Shown(int state) {
  return Reversed(state) ? Swapped(Rendition(state)) : static_cast<uint8_t>(Rendition(state));
}
bool IsBlank(uint16_t cell) {
  const int c = cell & 0xFF;
  return c == 0x20 || c == 0x00 || c == 0xFF;
}
int Background(uint16_t cell) {
  return cell >> 12;  // with the blink bit
}

constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // ANSI colour n is PC colour kPcColour[n]

struct Parameter {
  int code;
  size_t digits;
};
std::vector<Parameter> Parameters() {
  std::vector<Parameter> all = {{0, 1}, {1, 1}, {5, 1}, {7, 1}};
  for (int n = 0; n < 8; ++n) all.push_back({30 + n, 2});
  for (int n = 0; n < 8; ++n) all.push_back({40 + n, 2});
  return all;
}

int Apply(int state, int code) {
  int r = Rendition(state);
  bool reversed = Reversed(state);
  if (code == 0) {
    r = 0x07;
    reversed = false;
  } else if (code == 1) {
    r |= 0x08;
  } else if (code == 5) {
    r |= 0x80;
  } else if (code == 7) {
    reversed = true;
  } else if (code >= 30 && code <= 37) {
    r = (r & ~0x07) | kPcColour[code - 30];
  } else if (code >= 40 && code <= 47) {
    r = (r & ~0x70) | kPcColour[code - 40] << 4;
  }
  return r | (reversed ? 256 : 0);
}

// Shortest SGR sequences between colour states: ESC [ and m cost 3, each parameter its digits,
// each further parameter a ';' more.
class SgrTable {
 public:
  SgrTable() : cost_(static_cast<size_t>(kStates + 1) * kStates, kInfinite) {
    const std::vector<Parameter> parameters = Parameters();
    for (int from = 0; from <= kStates; ++from) {
      // Nodes: state x (a parameter written yet).
      std::vector<size_t> dist(2 * kStates, kInfinite);
      using Item = std::pair<size_t, int>;
      std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
      auto reach = [&](int node, size_t cost) {
        if (cost < dist[static_cast<size_t>(node)]) {
          dist[static_cast<size_t>(node)] = cost;
          queue.push({cost, node});
        }
      };
      if (from == kUnknown) {
        reach(kStates + Apply(0, 0), 3 + 1);  // ESC [ 0
      } else {
        for (const Parameter& p : parameters) reach(kStates + Apply(from, p.code), 3 + p.digits);
      }
      while (!queue.empty()) {
        const auto [cost, node] = queue.top();
        queue.pop();
        if (cost != dist[static_cast<size_t>(node)]) continue;
        for (const Parameter& p : parameters)
          reach(kStates + Apply(node - kStates, p.code), cost + p.digits + 1);
      }
      for (int to = 0; to < kStates; ++to) {
        size_t best = dist[static_cast<size_t>(kStates + to)];
        if (to == Apply(0, 0)) best = std::min<size_t>(best, 3);  // ESC [ m
        if (to == from) best = 0;
        cost_[static_cast<size_t>(from) * kStates + static_cast<size_t>(to)] = best;
      }
    }
  }
  size_t cost(int from, int to) const {
    return cost_[static_cast<size_t>(from) * kStates + static_cast<size_t>(to)];
  }

 private:
  std::vector<size_t> cost_;
};

const SgrTable& Sgr() {
  static const SgrTable table;
  return table;
}
size_t SgrCost(int from, int to) {
  return Sgr().cost(from, to);
}

// What the terminal is known to stand at between writes.
struct Term {
  std::optional<pc::CursorPosition> cursor;
  int colour = kUnknown;

  uint64_t key() const {
    const uint64_t at =
        cursor ? static_cast<uint64_t>(cursor->row) << 16 | static_cast<uint64_t>(cursor->col)
               : 0xFFFFFFFF;
    return at << 16 | static_cast<uint64_t>(colour);
  }
};

using States = std::map<uint64_t, std::pair<Term, size_t>>;
void Keep(States& states, const Term& term, size_t cost) {
  auto [it, added] = states.try_emplace(term.key(), term, cost);
  if (!added && cost < it->second.second) it->second = {term, cost};
}

// Drops a state that another at the same cursor reaches for no more with a change of colour: a
// blank that may go in any colour of its background leaves many colours, most of them dear.
// The colour saved with the cursor is kept: ESC [ u keeps it and no other.
States Pruned(States states, int saved) {
  std::map<uint64_t, std::vector<std::pair<int, size_t>>> byCursor;
  for (const auto& [key, entry] : states)
    byCursor[key >> 16].push_back({entry.first.colour, entry.second});
  States kept;
  for (const auto& [key, entry] : states) {
    bool dominated = false;
    for (const auto& [colour, cost] : byCursor[key >> 16]) {
      if (colour == entry.first.colour || colour == kUnknown || entry.first.colour == kUnknown ||
          entry.first.colour == saved)
        continue;
      const size_t reach = cost + SgrCost(colour, entry.first.colour);
      if (reach <= entry.second) {  // no two states reach each other at no cost
        dominated = true;
        break;
      }
    }
    if (!dominated) kept.emplace(key, entry);
  }
  return kept;
}

class Bound {
 public:
  Bound(const ScreenState& before, const ScreenState& after, BoundRules rules)
      : before_(before), after_(after), rules_(rules) {}

  size_t run(std::vector<RowSpan> rows, bool anyOrder) {
    // Changed cells outside the spans given are a span of their own.
    for (int row = 1; row <= after_.rows; ++row) {
      for (int col : changedCols({row, 1, after_.cols})) {
        const bool inSpan = std::any_of(rows.begin(), rows.end(), [&](const RowSpan& span) {
          return span.row == row && span.firstCol <= col && col <= span.lastCol;
        });
        if (!inSpan) rows.push_back({row, col, col});
      }
    }
    Term start{before_.cursor, before_.colour ? int{*before_.colour} : kUnknown};
    const pc::CursorPosition end = after_.cursor.value_or(pc::CursorPosition{1, 1});
    constexpr size_t kMaxPermutedRows = 12;  // beyond, the spans go in the order given
    States done;
    if (anyOrder && rows.size() <= kMaxPermutedRows) {
      // Any order of the rows: the states after each set of rows sent.
      std::vector<States> sets(size_t{1} << rows.size());
      Keep(sets[0], start, 0);
      const int saved = before_.savedColour ? int{*before_.savedColour} : kUnknown;
      for (size_t mask = 0; mask < sets.size(); ++mask) {
        if (rules_.blanksByBackground) sets[mask] = Pruned(std::move(sets[mask]), saved);
        for (const auto& [key, entry] : sets[mask]) {
          for (size_t i = 0; i < rows.size(); ++i) {
            if (mask & size_t{1} << i) continue;
            for (const auto& [exitKey, exit] : sendRow(entry.first, rows[i]))
              Keep(sets[mask | size_t{1} << i], exit.first, entry.second + exit.second);
          }
        }
      }
      done = std::move(sets.back());
    } else {
      Keep(done, start, 0);
      for (const RowSpan& row : rows) {
        States next;
        for (const auto& [key, entry] : done)
          for (const auto& [exitKey, exit] : sendRow(entry.first, row))
            Keep(next, exit.first, entry.second + exit.second);
        done = std::move(next);
      }
    }
    size_t best = kInfinite;
    for (const auto& [key, entry] : done)
      best = std::min(best, entry.second + move(entry.first, end));
    return best;
  }

 private:
  uint16_t was(int col, int row) const {
    return before_.cells[static_cast<size_t>((row - 1) * before_.cols + col - 1)];
  }
  uint16_t wanted(int col, int row) const {
    return after_.cells[static_cast<size_t>((row - 1) * after_.cols + col - 1)];
  }
  // The cell `a` shows what `b` does.
  bool same(uint16_t a, uint16_t b) const {
    if (a == b) return true;
    return rules_.blanksByBackground && IsBlank(a) && IsBlank(b) && Background(a) == Background(b);
  }
  // The colour states that write `cell` as wanted.
  std::vector<int> statesWriting(uint16_t cell) const {
    const auto attribute = static_cast<uint8_t>(cell >> 8);
    if (!rules_.blanksByBackground || !IsBlank(cell)) {
      const auto two = StatesShowing(attribute);
      return {two.begin(), two.end()};
    }
    std::vector<int> states;
    for (int s = 0; s < kStates; ++s)
      if (Shown(s) >> 4 == attribute >> 4) states.push_back(s);
    return states;
  }
  std::vector<int> changedCols(const RowSpan& span) const {
    std::vector<int> cols;
    for (int col = std::max(span.firstCol, 1); col <= std::min(span.lastCol, after_.cols); ++col)
      if (!same(was(col, span.row), wanted(col, span.row))) cols.push_back(col);
    return cols;
  }

  // The ways to reach `to` from `t`: a move, which keeps the colour, and ESC [ u with a move
  // from the saved cursor, after which the colour is known only where it is the one saved.
  struct Reach {
    int colour;
    size_t cost;
  };
  std::vector<Reach> moves(const Term& t, pc::CursorPosition to) const {
    std::vector<Reach> ways = {{t.colour, ShortestMoveBytes(t.cursor, to)}};
    if (before_.saved) {
      const bool kept = before_.savedColour && t.colour == int{*before_.savedColour};
      ways.push_back({kept ? t.colour : kUnknown, 3 + ShortestMoveBytes(before_.saved, to)});
    }
    return ways;
  }
  size_t move(const Term& t, pc::CursorPosition to) const {
    size_t best = kInfinite;
    for (const Reach& way : moves(t, to)) best = std::min(best, way.cost);
    return best;
  }

  // ESC [ K from `col` leaves the row's end as wanted: every cell a blank in one attribute
  // without blink (in black only, unless the terminal erases in any background). The states it
  // may erase in, or none.
  std::vector<int> eraseStates(int col, int row) const {
    const uint16_t first = wanted(col, row);
    const bool blank = rules_.blanksByBackground ? IsBlank(first) : (first & 0xFF) == ' ';
    if (!blank || (first >> 8 & 0x80)) return {};
    if (!rules_.eraseInAnyBackground && (first >> 12) != 0) return {};
    for (int c = col; c <= after_.cols; ++c)
      if (!same(wanted(c, row), first)) return {};
    return statesWriting(first);
  }

  // The states after sending one span, left to right, from the state `in`.
  States sendRow(const Term& in, const RowSpan& span) const {
    const int row = span.row;
    constexpr int kMaxBridge = 12;  // no move costs as much as writing this many cells
    const SgrTable& sgr = Sgr();
    const int saved = before_.savedColour ? int{*before_.savedColour} : kUnknown;
    States exits, current;
    Keep(current, in, 0);
    for (int col : changedCols(span)) {
      const uint16_t cell = wanted(col, row);
      const std::vector<int> erase = eraseStates(col, row);
      States next;
      for (const auto& [key, entry] : current) {
        const Term& t = entry.first;
        const size_t cost = entry.second;
        const std::vector<Reach> ways = moves(t, {col, row});
        for (const int s : erase)
          for (const Reach& way : ways)
            Keep(exits, {pc::CursorPosition{col, row}, s},
                 cost + way.cost + sgr.cost(way.colour, s) + 3);
        // Reaching the cell: a move, or the unchanged cells before it written again.
        std::vector<std::pair<int, size_t>> reached;
        for (const Reach& way : ways) reached.push_back({way.colour, way.cost});
        if (t.cursor && t.cursor->row == row && t.cursor->col < col &&
            col - t.cursor->col <= kMaxBridge) {
          int colour = t.colour;
          size_t bridge = 0;
          for (int c = t.cursor->col; c < col; ++c) {
            const uint16_t again = wanted(c, row);
            const auto attribute = static_cast<uint8_t>(again >> 8);
            // A blank goes in the colour in effect where that shows its background.
            if (colour != kUnknown &&
                same(again, static_cast<uint16_t>(Shown(colour) << 8 | ' '))) {
              bridge += 1;
              continue;
            }
            bridge += sgr.cost(colour, attribute) + 1;
            colour = attribute;
          }
          reached.push_back({colour, bridge});
        }
        const std::vector<int> writing = statesWriting(cell);
        const std::optional<pc::CursorPosition> after =
            col < after_.cols ? std::optional(pc::CursorPosition{col + 1, row}) : std::nullopt;
        for (const auto& [colour, reach] : reached)
          for (const int s : writing)
            Keep(next, {after, s}, cost + reach + sgr.cost(colour, s) + 1);
      }
      current = rules_.blanksByBackground ? Pruned(std::move(next), saved) : std::move(next);
    }
    for (const auto& [key, entry] : current) Keep(exits, entry.first, entry.second);
    return rules_.blanksByBackground ? Pruned(std::move(exits), saved) : exits;
  }

  const ScreenState& before_;
  const ScreenState& after_;
  BoundRules rules_;
};

}  // namespace

size_t ScreenChangeBound(const ScreenState& before, const ScreenState& after,
                         std::vector<RowSpan> order, bool anyOrder, BoundRules rules) {
  return Bound(before, after, rules).run(std::move(order), anyOrder);
}

size_t SgrBound(std::optional<uint8_t> from, uint8_t to) {
  const SgrTable& sgr = Sgr();
  const int source = from ? int{*from} : kUnknown;
  size_t best = kInfinite;
  for (int s : StatesShowing(to)) best = std::min(best, sgr.cost(source, s));
  return best;
}

}  // namespace bench
