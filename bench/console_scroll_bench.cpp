// Time of a line feed through the host's console: at the last row, where every feed scrolls the
// local screen, against feeds that never reach it. A scroll is one move of video memory, so the
// two stay within a small factor of each other.
#include <benchmark/benchmark.h>

#include <span>
#include <string>

#include "board/host_console/console.h"
#include "pc/machine.h"

namespace bench {

namespace {

class DroppedLine : public board::LineSink {
 public:
  void send(std::span<const uint8_t>) override {}
};

constexpr int kCols = 132;
constexpr int kRows = 60;

void Feeds(benchmark::State& state, int startRow, const std::string& text, size_t feeds) {
  pc::Machine local(pc::Environment::Default(), kCols, kRows);
  DroppedLine line;
  board::Console console(local.screen, line);
  for (auto _ : state) {
    console.gotoXY(1, startRow);
    console.print(text);
    benchmark::DoNotOptimize(local.screen.cell(1, 1));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(feeds));
}

// Line feeds that scroll: every one at the last row of a 132 x 60 screen.
void BM_LineFeedScrolling(benchmark::State& state) {
  constexpr size_t kFeeds = 1000;
  Feeds(state, kRows, std::string(kFeeds, '\n'), kFeeds);
}
BENCHMARK(BM_LineFeedScrolling);

// Line feeds that do not scroll: down the screen from the top, never reaching the last row.
void BM_LineFeedNotScrolling(benchmark::State& state) {
  constexpr size_t kFeeds = kRows - 2;
  Feeds(state, 1, std::string(kFeeds, '\n'), kFeeds);
}
BENCHMARK(BM_LineFeedNotScrolling);

}  // namespace

}  // namespace bench
