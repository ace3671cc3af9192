// Start-up on a large menu: LoadMenuData with 511 relative records over 200 items on a 132 x 60
// screen, and its anchor search against the straightforward scan, on ordinary and adversarial
// screens. Every run checks that both searches give the same anchors.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/large_menu.h"
#include "module/menu/item_text.h"
#include "module/menu/menu_data.h"

namespace bench {

namespace {

// A directory of its own for the menu files, removed again afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "lightbar-bench-XXXXXX").string();
    // mkdtemp overwrites the X's in place, hence the mutable buffer from data().
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
    // Callers join file names straight onto path(), so it must end in a slash.
    path_ = pattern + "/";
  }
  ~TempDir() {
    // With an error_code, remove_all reports a failure there; an exception leaving a destructor
    // would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The texts that the loader looks for: one per record, its item's text.
std::vector<std::string> RecordTexts(const LargeMenu& menu) {
  std::vector<std::string> texts;
  // There are more records than items, so texts repeat: records 0, 200 and 400 get the text of
  // item 0, and record 510 that of item 110.
  for (int r = 0; r < kLargeRecords; ++r)
    texts.push_back(menu.texts[static_cast<size_t>(r) % menu.texts.size()]);
  return texts;
}

// Copies the character and attribute bytes, two per cell, so the searches run on plain memory: 132
// x 60 cells give 15,840 bytes.
std::vector<uint8_t> Cells(const lightbar::LocalScreen& screen) {
  const auto cells = screen.cells();
  return {cells.begin(), cells.end()};
}

template <class Find>
void BM_AnchorSearch(benchmark::State& state, ScreenKind kind, int textLength, Find find) {
  BenchBoard board(kLargeCols, kLargeRows);
  const LargeMenu menu = MakeLargeMenu(kind, textLength);
  DrawLargeScreen(board, kind, menu);
  const std::vector<uint8_t> cells = Cells(BenchBoard::Screen());
  const std::vector<std::string> texts = RecordTexts(menu);
  long found = 0;
  // Checks each text once, outside the timed loop, so that a wrong anchor ends the run with an
  // error instead of a figure.
  for (const std::string& text : texts) {
    const long mine = find(cells, text);
    if (mine != StraightforwardFind(cells, text)) {
      state.SkipWithError(
          ("anchors differ for a text of " + std::to_string(text.size()) + " characters").c_str());
      return;
    }
    found += mine >= 0;
  }
  // One iteration searches for all 511 texts, so the time reported is for the whole set.
  for (auto _ : state)
    for (const std::string& text : texts) benchmark::DoNotOptimize(find(cells, text));
  state.counters["searches"] = static_cast<double>(texts.size());
  state.counters["found"] = static_cast<double>(found);
  // The adversarial texts share one length; the ordinary ones run from 19 to 23 characters, and
  // the first has 19.
  state.counters["text_length"] = static_cast<double>(texts.front().size());
  // Seconds per screen cell searched; a linear search keeps this whatever the text length.
  state.counters["per_cell"] = benchmark::Counter(
      static_cast<double>(texts.size() * cells.size() / 2),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LoadMenuData(benchmark::State& state, ScreenKind kind) {
  const TempDir dir;
  BenchBoard board(kLargeCols, kLargeRows, dir.path(), "LARGE");
  const LargeMenu menu = MakeLargeMenu(kind);
  DrawLargeScreen(board, kind, menu);
  // The load needs both the drawn screen, where the texts are looked for, and these files.
  WriteLargeMenuFiles(dir.path(), "LARGE", menu);
  const std::string glm = dir.path() + "LARGE.GLM";
  const std::vector<uint8_t> cells = Cells(BenchBoard::Screen());

  lightbar::MenuHeader header;
  lightbar::MenuLoad load;
  (void)lightbar::LoadMenuData(BenchBoard::Screen(), glm, header, load);
  if (load.records.size() != static_cast<size_t>(kLargeRecords) ||
      load.items.size() != static_cast<size_t>(kLargeItems)) {
    state.SkipWithError("the large menu did not load whole");
    return;
  }
  // Each record's corners moved by the anchor that the straightforward scan finds.
  const std::vector<std::string> texts = RecordTexts(menu);
  for (size_t r = 0; r < texts.size(); ++r) {
    const long at = StraightforwardFind(cells, texts[r]);
    // Turns a cell index into a column counted from 1, or 0 when the text is nowhere. The files
    // give every record col2 = 20, so 20 + col is expected. For 234 spaces and "Option" the match
    // starts at cell 7613; 7613 % 132 is 89, so col is 90 and col2 must be 110.
    const int col = at < 0 ? 0 : static_cast<int>(at % kLargeCols + 1);
    if (load.records[r].col2 != static_cast<int8_t>(20 + col)) {
      state.SkipWithError(("record " + std::to_string(r) + " has another anchor").c_str());
      return;
    }
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(lightbar::LoadMenuData(BenchBoard::Screen(), glm, header, load));
  }
  state.counters["records"] = static_cast<double>(load.records.size());
  state.counters["items"] = static_cast<double>(load.items.size());
}

// Gives the module's search the same signature as StraightforwardFind, so that both fit the Find
// parameter of BM_AnchorSearch.
long ModuleFind(const std::vector<uint8_t>& cells, const std::string& text) {
  return lightbar::FindTextOnScreen(cells, text);
}

// The initializer runs during static initialization, which registers the benchmarks before main
// starts.
const bool registered = [] {
  for (const ScreenKind kind :
       {ScreenKind::Ordinary, ScreenKind::RepeatedCharacter, ScreenKind::LeadingSpaces}) {
    const std::string name = Name(kind);
    benchmark::RegisterBenchmark(("LoadMenuData/" + name).c_str(), BM_LoadMenuData, kind)
        ->Unit(benchmark::kMicrosecond);
    // Ordinary texts take their length from the item number, so one run is enough; its 0 only
    // keeps the length out of the benchmark's name.
    const std::vector<int> lengths =
        kind == ScreenKind::Ordinary ? std::vector<int>{0} : std::vector<int>{16, 64, 240};
    for (const int length : lengths) {
      const std::string suffix = length ? "/length:" + std::to_string(length) : "";
      benchmark::RegisterBenchmark(("AnchorSearch/" + name + "/module" + suffix).c_str(),
                                   BM_AnchorSearch<decltype(&ModuleFind)>, kind, length,
                                   &ModuleFind)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("AnchorSearch/" + name + "/straightforward" + suffix).c_str(),
                                   BM_AnchorSearch<decltype(&StraightforwardFind)>, kind, length,
                                   &StraightforwardFind)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  return true;
}();

}  // namespace

}  // namespace bench
