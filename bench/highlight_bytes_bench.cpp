// Bytes per highlight move: the module's move through the board's encoder against the lower
// bound (in the loop's order, and in any order of the rows) and a naive host encoding, for block
// shapes and the samples.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/highlight_move.h"
#include "board/menu_files/menu_screen.h"
#include "module/host/host.h"
#include "module/lightbar/direction.h"
#include "module/menu/menu_data.h"
#include "module/menu/prompt.h"

namespace bench {

namespace {

struct Totals {
  size_t moves = 0;
  MoveBytes sum;
  double worst = 0;          // the largest ratio of one move to its lower bound
  double worstAnyOrder = 0;  // the same against the bound with the rows in any order
  size_t worstSent = 0;      // the dearest move
  bool belowBound = false;   // a move sent fewer bytes than a bound it is held to

  void add(const MoveBytes& m) {
    ++moves;
    sum.sent += m.sent;
    sum.lowerBound += m.lowerBound;
    sum.naive += m.naive;
    sum.anyOrderBound += m.anyOrderBound;
    worst = std::max(worst, static_cast<double>(m.sent) / static_cast<double>(m.lowerBound));
    worstAnyOrder =
        std::max(worstAnyOrder, static_cast<double>(m.sent) /
                                    static_cast<double>(std::max<size_t>(m.anyOrderBound, 1)));
    worstSent = std::max(worstSent, m.sent);
    belowBound = belowBound || m.sent < m.anyOrderBound || m.lowerBound < m.anyOrderBound;
  }
};

void Report(benchmark::State& state, const Totals& t) {
  const auto per = [&](size_t total) {
    return static_cast<double>(total) / static_cast<double>(std::max<size_t>(t.moves, 1));
  };
  const auto ratio = [&](size_t total) {
    return static_cast<double>(total) / static_cast<double>(std::max<size_t>(t.sum.lowerBound, 1));
  };
  state.counters["moves"] = static_cast<double>(t.moves);
  state.counters["sent"] = per(t.sum.sent);
  state.counters["lower_bound"] = per(t.sum.lowerBound);
  state.counters["ratio"] = ratio(t.sum.sent);
  state.counters["worst_ratio"] = t.worst;
  state.counters["worst_sent"] = static_cast<double>(t.worstSent);
  state.counters["naive"] = per(t.sum.naive);
  state.counters["naive_ratio"] = ratio(t.sum.naive);
  state.counters["any_order_bound"] = per(t.sum.anyOrderBound);
  state.counters["any_order_ratio"] = static_cast<double>(t.sum.sent) /
                                      static_cast<double>(std::max<size_t>(t.sum.anyOrderBound, 1));
  state.counters["worst_any_order_ratio"] = t.worstAnyOrder;
  // The encoder may paint the rows of a step in another order than the loop's: only the
  // any-order bound is a bound on it.
  if (t.belowBound) state.SkipWithError("sent fewer bytes than the lower bound");
}

// Times a move there and back between the first two options.
void TimeMoves(benchmark::State& state, Highlighter& h, BenchBoard& board) {
  if (h.options().size() < 2) return;
  h.highlight(0);
  for (auto _ : state) {
    h.move(1);
    h.move(0);
    benchmark::DoNotOptimize(board.takeLine());
  }
  state.SetItemsProcessed(2 * static_cast<int64_t>(state.iterations()));
}

// A menu of options of one shape stacked down the screen, in a menu's usual colours:
// " [K] label" on the first row, a description below; a prompt on the last row.
struct Shape {
  int width = 1;
  int height = 1;
};

std::vector<Block> DrawShapeMenu(BenchBoard& board, Shape shape) {
  const int col = shape.width >= 80 ? 1 : 5;
  // A menu display starts with a clear: from then on the caller's screen is known.
  board.board().console().clearScreen();
  std::vector<Block> options;
  for (int i = 0, row = 2; row + shape.height - 1 <= 23 && i < 6; ++i, row += shape.height + 1) {
    const char key = static_cast<char>('A' + i);
    if (shape.width == 1) {
      board.writeScreen(col, row, std::string(1, key), 0x0E);
    } else {
      std::string label = " [" + std::string(1, key) + "] Option " + std::to_string(i + 1);
      label.resize(static_cast<size_t>(shape.width), ' ');
      board.writeScreen(col, row, label, 0x07);
      board.writeScreen(col + 1, row, "[", 0x08);
      board.writeScreen(col + 2, row, std::string(1, key), 0x0E);
      board.writeScreen(col + 3, row, "]", 0x08);
      for (int r = 1; r < shape.height; ++r) {
        std::string text = "     what option " + std::to_string(i + 1) + " does";
        text.resize(static_cast<size_t>(shape.width), ' ');
        board.writeScreen(col, row + r, text, 0x03);
      }
    }
    options.push_back({col, row, col + shape.width - 1, row + shape.height - 1, 0x10});
  }
  lightbar::HostGotoXY(1, 25);
  lightbar::HostSetColor(0x0B);
  lightbar::HostPrint("Your choice: ");
  board.board().console().flush();
  return options;
}

void BM_ShapeMove(benchmark::State& state, Shape shape) {
  BenchBoard board(80, 25);
  Highlighter h(board, DrawShapeMenu(board, shape));
  Totals totals;
  const size_t n = h.options().size();
  h.highlight(0);
  for (size_t i = 0; i + 1 < n; ++i) totals.add(h.measuredMove(i + 1));  // Down ...
  for (size_t i = n - 1; i > 0; --i) totals.add(h.measuredMove(i - 1));  // ... and Up again
  h.clear();
  Report(state, totals);
  TimeMoves(state, h, board);
}

// A sample menu as a call shows it: the menu screen, the loaded blocks, the prompt.
void BM_SampleMenuMove(benchmark::State& state, const std::string& menu) {
  BenchBoard board(80, 25, LIGHTBAR_SAMPLE_MENUS, menu);
  board::ShowMenuScreen(board.board());
  lightbar::MenuHeader header;
  lightbar::MenuLoad load;
  const lightbar::HotkeyList list = lightbar::LoadMenuData(
      BenchBoard::Screen(), std::string(LIGHTBAR_SAMPLE_MENUS) + menu + ".GLM", header, load);
  if (!load.highlightsLoaded) {
    state.SkipWithError("sample highlight file missing: build the samples first");
    return;
  }
  lightbar::HostPrint("\x1b[s");
  if (!header.prompt().empty()) lightbar::ShowMenuPrompt(header);
  board.board().console().flush();

  // The options the cursor keys reach, by record index.
  std::vector<Block> blocks;
  std::vector<int> optionOf(load.records.size(), -1);
  for (size_t r = 0; r < load.records.size(); ++r) {
    const lightbar::HighlightRecord& rec = load.records[r];
    if (rec.hotkey == 0 || !lightbar::HotkeyListHas(list, rec.hotkey)) continue;
    optionOf[r] = static_cast<int>(blocks.size());
    blocks.push_back({rec.col1, rec.row1, rec.col2, rec.row2, rec.colour});
  }
  Highlighter h(board, blocks);
  Totals totals;
  for (size_t r = 0; r < load.records.size(); ++r) {
    if (optionOf[r] < 0) continue;
    const auto from = static_cast<size_t>(optionOf[r]);
    for (const auto direction : {lightbar::Direction::Down, lightbar::Direction::Up,
                                 lightbar::Direction::Right, lightbar::Direction::Left}) {
      const int16_t next =
          lightbar::FindOptionInDirection(list, load.records, static_cast<int16_t>(r), direction);
      if (next < 0 || optionOf[static_cast<size_t>(next)] < 0) continue;
      const auto to = static_cast<size_t>(optionOf[static_cast<size_t>(next)]);
      if (to == from || blocks[to].overlaps(blocks[from])) continue;
      h.highlight(from);
      totals.add(h.measuredMove(to));
      h.clear();
    }
  }
  Report(state, totals);
  TimeMoves(state, h, board);
}

const bool registered = [] {
  for (const Shape shape : {Shape{1, 1}, Shape{20, 1}, Shape{40, 3}, Shape{80, 1}})
    benchmark::RegisterBenchmark(
        ("HighlightMove/shape:" + std::to_string(shape.width) + "x" + std::to_string(shape.height))
            .c_str(),
        BM_ShapeMove, shape);
  for (const std::string menu : {"MAIN", "FILES"})
    benchmark::RegisterBenchmark(("HighlightMove/sample:" + menu).c_str(), BM_SampleMenuMove, menu);
  return true;
}();

}  // namespace

}  // namespace bench

BENCHMARK_MAIN();
