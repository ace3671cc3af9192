// `lightbar preview`: a picture of a menu screen as the caller sees it once the prompt shows,
// with every defined block painted in its colour where the module puts it.
#include <iostream>
#include <memory>

#include "app/caller_options.h"
#include "app/commands.h"
#include "app/tools/formats/caller_screen.h"
#include "app/tools/formats/colours.h"
#include "app/tools/formats/file_io.h"
#include "app/tools/formats/glm_file.h"
#include "app/tools/formats/screen_view.h"
#include "app/tools/menu/art_analysis.h"
#include "app/tools/preview/apng_writer.h"
#include "app/tools/preview/nothing_lights.h"
#include "app/tools/preview/png_writer.h"
#include "app/tools/preview/preview_animate.h"
#include "app/tools/preview/psf_font.h"
#include "app/tools/tool_options.h"

namespace app::tools {

namespace {

// The values the command line fills in; those set here are the defaults. AddPreviewCommand binds
// its options to these fields and RunPreview works on a copy.
struct PreviewOptions {
  std::string menus;
  std::string menu;
  std::string output;
  std::string font;
  int cols = 80;
  int rows = 25;
  // COLUMNSxROWS; when given, it replaces cols and rows.
  std::string size;
  bool animate = false;
  // Used just with `animate`.
  int frameMs = 1000;
  std::string module;
};

// Each cell of a block keeps its character and foreground and takes the record's background.
// Free records and hotkeys outside 0x20..0x7F are not painted; cells off the screen are skipped.
void PaintBlocks(MenuScreen& screen, const GlmFile& file,
                 const std::vector<lightbar::MenuItem>& items) {
  for (size_t i = 0; i < file.records.size(); ++i) {
    const lightbar::HighlightRecord r = file.record(i);
    if (r.hotkey < 0x20 || r.hotkey > 0x7F) continue;
    // Corners can depend on where texts stand, so the items and the screen's anchors are needed to
    // turn a record into rows and columns.
    const Corners c = ResolveCorners(r, items, screen.anchors);
    // The corners may come in either order, and the range is cut to the screen: rows 5 and 3 paint
    // 3 to 5, and columns 70 to 90 on a screen of 80 paint 70 to 80.
    for (int row = std::max(1, std::min(c.row1, c.row2));
         row <= std::min(screen.rows, std::max(c.row1, c.row2)); ++row) {
      for (int col = std::max(1, std::min(c.col1, c.col2));
           col <= std::min(screen.cols, std::max(c.col1, c.col2)); ++col) {
        // Rows and columns count from 1, the cells from 0: row 2, column 1 on 80 columns is cell
        // 80.
        uint16_t& cell = screen.cells[static_cast<size_t>((row - 1) * screen.cols + (col - 1))];
        // The top four bits of a cell are its background. Cell 0x0741 with colour 0x1F becomes
        // 0x1741: the character 0x41 and foreground 7 stay, the background turns to 1.
        cell = static_cast<uint16_t>((cell & 0x0FFF) | ((r.colour & 0xF0) << 8));
      }
    }
  }
}

// Glyphs in the cells' foreground on their background, bright backgrounds included.
std::vector<uint8_t> Render(const MenuScreen& screen, const PsfFont& font) {
  const int width = screen.cols * font.width();
  const int height = screen.rows * font.height();
  // Three bytes per pixel, row after row, the layout both WritePng and WriteApng take.
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (int row = 0; row < screen.rows; ++row) {
    for (int col = 0; col < screen.cols; ++col) {
      const uint16_t cell = screen.cells[static_cast<size_t>(row * screen.cols + col)];
      const size_t glyph = font.glyphFor(static_cast<uint8_t>(cell & 0xFF));
      const Rgb fg = kPcPalette[(cell >> 8) & 0x0F];
      // All four bits pick the colour, so the highest one gives a bright background and not
      // blinking text.
      const Rgb bg = kPcPalette[(cell >> 12) & 0x0F];
      for (int y = 0; y < font.height(); ++y) {
        for (int x = 0; x < font.width(); ++x) {
          const Rgb& colour = font.pixel(glyph, x, y) ? fg : bg;
          // Pixel row times width plus pixel column, times 3. With an 8 x 16 font on 80 columns,
          // the cell at row 1, column 2 (from 0) has its pixel x 3, y 0 at (16 * 640 + 19) * 3 =
          // 30777.
          const size_t at =
              (static_cast<size_t>(row * font.height() + y) * static_cast<size_t>(width) +
               static_cast<size_t>(col * font.width() + x)) *
              3;
          rgb[at] = colour.red;
          rgb[at + 1] = colour.green;
          rgb[at + 2] = colour.blue;
        }
      }
    }
  }
  return rgb;
}

// Takes the options by value, because a given size overwrites its cols and rows. The checks come
// first, then one of two ways: frames from a module run with Down keys, or one still picture with
// the blocks painted on it.
int RunPreview(PreviewOptions options) {
  // Must precede MenuPlaceFrom, which is given the columns and rows.
  if (!options.size.empty()) ParseScreenSize(options.size, options.cols, options.rows);
  const MenuPlace place = MenuPlaceFrom(options.menus, options.menu, options.cols, options.rows);
  RequireMenu(place);
  for (const std::string& note : MenuScreenNotes(place))
    std::cerr << "lightbar preview: note: " << place.file(".ANS") << ": " << note << "\n";
  const std::string fontPath = options.font.empty() ? PsfFont::DefaultPath() : options.font;
  if (fontPath.empty())
    throw Failure(
        "no console font in /usr/share/consolefonts: install console-data, or give --font");
  const PsfFont font = PsfFont::Load(fontPath);
  if (options.animate) {
    // The animation reads the highlight file right below, so it cannot do without one; the still
    // picture can.
    RequireMenuFile(place, ".GLM", "highlight file: the lightbar has nothing to light");
    CallerOptions caller;
    caller.module = options.module;
    const size_t records = GlmFile::FromBytes(ReadFileBytes(place.file(".GLM"))).records.size();
    std::vector<std::vector<uint8_t>> pictures;
    // The number of records limits the frames, with 1 as the least, so a file without records
    // still lets the module run.
    auto frames = LightbarFrames(place, caller.modulePath(), std::max<size_t>(records, 1));
    // An empty list means Down changed nothing on the screen, so no file is written and the
    // message gives the reasons.
    if (frames.empty()) throw Failure(WhyNothingLights(place, caller.modulePath()));
    for (auto& cells : frames)
      pictures.push_back(
          Render(MenuScreen{place.cols, place.rows, std::move(cells), {}, {}}, font));
    WriteApng(options.output, place.cols * font.width(), place.rows * font.height(), pictures,
              options.frameMs);
    // Checked after the picture is written: mistakes give a warning, and the command still ends
    // with 0.
    if (const std::string checks = ChecksWithMistakes(place, caller.modulePath()); !checks.empty())
      std::cerr << "lightbar preview: warning: glm check finds mistakes the caller would see ("
                << checks << "): the animation may leave options out\n";
    return 0;
  }
  // The screen after the module's prompt, the blocks where the module puts them: it finds the
  // texts before the prompt, so a prompt that scrolls the screen shows the bars off their texts.
  const std::vector<lightbar::MenuItem> items = MenuAndGlobalItems(place);
  CallerOptions caller;
  caller.module = options.module;
  CallerScreen shown = ShowToCaller(place, items, caller.modulePath());
  // Keeps the size and the anchors from before the prompt; the next line replaces just the cells.
  // PaintBlocks thus places the blocks by the old text positions on the new picture.
  MenuScreen screen = std::move(shown.before);
  screen.cells = std::move(shown.after);
  // Without a highlight file the picture is the plain screen after the prompt.
  if (place.has(".GLM"))
    PaintBlocks(screen, GlmFile::FromBytes(ReadFileBytes(place.file(".GLM"))), items);
  WritePng(options.output, screen.cols * font.width(), screen.rows * font.height(),
           Render(screen, font));
  return 0;
}

}  // namespace

// Registers the options and returns the function that runs the command later, once the command
// line has been parsed.
CommandRunner AddPreviewCommand(CLI::App& program) {
  // The parser keeps references to these fields and fills them after this function has returned.
  // The shared pointer, which the returned lambda also holds, keeps them alive until then.
  auto options = std::make_shared<PreviewOptions>();
  CLI::App* command = program.add_subcommand(
      "preview", "draw a menu screen with its highlight blocks painted, as a PNG picture");
  command->add_option("--menus", options->menus, "the menu directory")->required();
  command->add_option("--menu", options->menu, "the menu's name (NAME.ANS or NAME.PBM, NAME.GLM)")
      ->required();
  command->add_option("-o,--output", options->output, "the PNG file to write")->required();
  command->add_option(
      "--font", options->font,
      "a PSF console font (default: " +
          (PsfFont::DefaultPath().empty() ? std::string("none found") : PsfFont::DefaultPath()) +
          ")");
  // Must come before --size, whose excludes() looks up --cols and --rows by name and throws when
  // they are not yet defined.
  AddScreenSize(*command, options->cols, options->rows);
  command->add_option("--size", options->size, "the screen size as COLUMNSxROWS, as in 132x43")
      ->excludes("--cols")
      ->excludes("--rows");
  command->add_flag("--animate", options->animate,
                    "write an animated PNG: the lightbar lighting each option in turn, in the "
                    "order Down takes (the module run with Down keys)");
  // The upper limit of 60000 fits the 16-bit delay field that EncodeApng writes.
  command->add_option("--frame-ms", options->frameMs, "with --animate: each frame's time in ms")
      ->check(CLI::Range(10, 60000));
  command->add_option("--module", options->module,
                      "the module that shows the prompt and, with --animate, lights the options "
                      "(default: lightbar.pex beside the program)");
  // The fields are read when the lambda is called, not here, where they still hold their defaults.
  return [options] { return RunPreview(*options); };
}

}  // namespace app::tools
