// `lightbar stats`: the board's figures per day from its log (serve --log FILE, or the lines on
// standard input): calls, unique users, failed logins, refusals by reason, door minutes; as a
// table, and with --png as a bar chart of the calls, drawn with the preview's font.
#include <CLI/CLI.hpp>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>

#include "app/command_error.h"
#include "app/commands.h"
#include "app/tools/preview/png_writer.h"
#include "app/tools/preview/psf_font.h"
#include "board/metrics/log_stats.h"

namespace app {

namespace {

// An empty log means standard input, and an empty png means no chart.
struct StatsOptions {
  std::string log;
  int days = 14;
  std::string png;
};

// A picture of three bytes a pixel, drawn on with rectangles and the font's text.
class Picture {
 public:
  Picture(int width, int height) : width_(width), height_(height), rgb_(width * height * 3, 0) {}
  // The rectangle is clipped to the picture on all four sides, so callers may pass positions
  // partly or wholly outside it; a width or height of 0 draws nothing.
  void fill(int x, int y, int w, int h, uint32_t colour) {
    for (int row = std::max(y, 0); row < std::min(y + h, height_); ++row)
      for (int col = std::max(x, 0); col < std::min(x + w, width_); ++col) {
        // Rows lie one after another from the top, three bytes a pixel: in a picture 100 wide,
        // column 5 of row 2 starts at byte 615.
        uint8_t* at = &rgb_[(row * width_ + col) * 3];
        // The colour is 0xRRGGBB, stored red first.
        at[0] = colour >> 16 & 0xFF;
        at[1] = colour >> 8 & 0xFF;
        at[2] = colour & 0xFF;
      }
  }
  // Each byte of the text takes one cell of the font's width. Only the set pixels of a glyph are
  // painted, so what lies behind the text stays visible.
  void text(const tools::PsfFont& font, int x, int y, const std::string& text, uint32_t colour) {
    for (size_t i = 0; i < text.size(); ++i) {
      const size_t glyph = font.glyphFor(static_cast<uint8_t>(text[i]));
      for (int gy = 0; gy < font.height(); ++gy)
        for (int gx = 0; gx < font.width(); ++gx)
          if (font.pixel(glyph, gx, gy))
            fill(x + static_cast<int>(i) * font.width() + gx, y + gy, 1, 1, colour);
    }
  }
  void write(const std::string& path) const { tools::WritePng(path, width_, height_, rgb_); }

 private:
  int width_;
  int height_;
  std::vector<uint8_t> rgb_;
};

// The font is loaded first because all measures come from its cell. With an 8 by 16 font and 14
// days, a column is 48 wide, the chart area 160 high and the whole picture 688 by 240.
void DrawChart(const std::vector<board::DayFigures>& days, const std::string& path) {
  const std::string fontPath = tools::PsfFont::DefaultPath();
  if (fontPath.empty()) throw Failure("--png: no console font found to write the figures with");
  const tools::PsfFont font = tools::PsfFont::Load(fontPath);
  const int column = std::max(6 * font.width(), 40);
  const int chartHeight = 10 * font.height();
  const int top = 2 * font.height() + 8;
  const int width = static_cast<int>(days.size()) * column + 16;
  const int height = top + chartHeight + 2 * font.height() + 8;
  Picture picture(width, height);
  picture.fill(0, 0, width, height, 0x000080);
  picture.text(font, 8, 4, "calls per day", 0xFFFFFF);
  // Starts at 1 so that days without any calls do not lead to a division by zero.
  int64_t most = 1;
  for (const board::DayFigures& day : days) most = std::max(most, day.calls);
  for (size_t i = 0; i < days.size(); ++i) {
    const int x = 8 + static_cast<int>(i) * column;
    // One text row is held back from the height for the count above the tallest bar. With 144
    // pixels left and a highest day of 20 calls, 5 calls give a bar of 36.
    const int bar = static_cast<int>(days[i].calls * (chartHeight - font.height()) / most);
    const int base = top + chartHeight;
    picture.fill(x + 4, base - bar, column - 8, bar, 0x00AAAA);
    const std::string count = std::to_string(days[i].calls);
    picture.text(font, x + 4, base - bar - font.height(), count, 0xFFFF55);
    // Leaves out the first five characters of the day to fit the column; substr throws if the
    // string is shorter than that.
    picture.text(font, x + 2, base + 4, days[i].day.substr(5), 0xAAAAAA);
  }
  picture.write(path);
}

// Reads the whole input before anything is printed. Lines that ReadLogLine makes nothing of are
// passed over.
int RunStats(const StatsOptions& options) {
  std::ifstream file;
  std::istream* in = &std::cin;
  if (!options.log.empty()) {
    file.open(options.log);
    if (!file) throw Failure("--log: cannot read " + options.log);
    in = &file;
  }
  board::LogStats stats;
  std::string line;
  while (std::getline(*in, line))
    if (const auto fields = board::ReadLogLine(line)) stats.add(*fields);
  const std::vector<board::DayFigures> days = stats.days(options.days, board::TodayUtc());
  std::cout << board::StatsText(days);
  if (stats.untimed() > 0)
    std::cout << stats.untimed() << " lines without a time (written before the log had one)\n";
  // Comes after the table, so the figures are already printed if the chart cannot be made.
  if (!options.png.empty()) DrawChart(days, options.png);
  return 0;
}

}  // namespace

CommandRunner AddStatsCommand(CLI::App& program) {
  auto options = std::make_shared<StatsOptions>();
  CLI::App* command = program.add_subcommand(
      "stats", "the board's figures per day from its log: calls, users, failed logins, refusals");
  command->add_option("--log", options->log,
                      "the log of serve (--log FILE); without it the lines on standard input");
  // The default shown in the help is taken from the options' initial value, so changing it there
  // is enough.
  command->add_option("--days", options->days, "the days up to today (UTC)")
      ->check(CLI::Range(1, 366))
      ->capture_default_str();
  command->add_option("--png", options->png, "also a bar chart of the calls per day, as PNG");
  return [options] { return RunStats(*options); };
}

}  // namespace app
