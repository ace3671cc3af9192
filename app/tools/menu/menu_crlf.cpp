// `lightbar menu crlf` and `menu recode`: a screen whose lines end in a bare LF, written with
// CR LF, or one saved as UTF-8 written in CP437, the original kept beside it.
#include "app/tools/menu/menu_crlf.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/tools/formats/file_io.h"
#include "app/tools/menu/art_analysis.h"

namespace app::tools {

namespace {

std::string Plural(size_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

struct CrlfOptions {
  std::string file;
  std::string output;
};

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// The screen's bytes, refused when they are a menu or highlight file's.
std::vector<uint8_t> ReadScreen(const std::string& file) {
  std::vector<uint8_t> bytes = ReadFileBytes(file);
  // Menu and highlight files start with NUL bytes; a screen hardly ever holds one.
  const auto head = bytes.begin() + static_cast<long>(std::min<size_t>(DrawnSize(bytes), 64));
  if (std::find(bytes.begin(), head, uint8_t{0}) != head)
    throw Failure(file +
                  ": not a screen: it starts with NUL bytes (a menu or highlight "
                  "file?); nothing written");
  return bytes;
}

// Writes `fixed` to `output`, or over the file with its original kept as FILE.orig.
std::string WriteKeepingOriginal(const CrlfOptions& options, const std::vector<uint8_t>& original,
                                 const std::vector<uint8_t>& fixed) {
  std::string output = options.output;
  if (output.empty()) {
    const std::string kept = options.file + ".orig";
    if (Exists(kept))
      throw Failure(kept + ": already there; give -o to write the screen elsewhere");
    WriteFileBytes(kept, original);
    std::cout << "kept the original as " << kept << "\n";
    output = options.file;
  }
  WriteFileBytes(output, fixed);
  return output;
}

int RunCrlf(const CrlfOptions& options) {
  const std::vector<uint8_t> bytes = ReadScreen(options.file);
  const LineEnds ends = CountLineEnds(bytes);
  if (ends.bareLf == 0) {
    std::cout << options.file << ": every line ends in CR LF already; nothing written\n";
    return 0;
  }
  const std::string output = WriteKeepingOriginal(options, bytes, WithCrLf(bytes));
  std::cout << "wrote " << output << ": " << Plural(ends.bareLf, "bare LF", "bare LFs")
            << " made CR LF\n";
  return 0;
}

int RunRecode(const CrlfOptions& options) {
  const std::vector<uint8_t> bytes = ReadScreen(options.file);
  const size_t boxes = Utf8BoxGlyphs(bytes);
  if (boxes == 0) {
    std::cout << options.file << ": no box glyph saved as UTF-8 in it; nothing written\n";
    return 0;
  }
  std::vector<uint8_t> recoded;
  try {
    recoded = RecodedAsCp437(bytes);
  } catch (const Failure& failure) {
    throw Failure(options.file + ": " + failure.what() + "; nothing written");
  }
  const std::string output = WriteKeepingOriginal(options, bytes, recoded);
  std::cout << "wrote " << output << ": recoded as CP437 ("
            << Plural(boxes, "box glyph", "box glyphs") << ")\n";
  return 0;
}

}  // namespace

SubcommandRun AddMenuCrlfCommand(CLI::App& menu) {
  auto options = std::make_shared<CrlfOptions>();
  CLI::App* command = menu.add_subcommand(
      "crlf",
      "write a screen (.ANS) whose lines end in a bare LF with CR LF, as a DOS screen needs; "
      "the original is kept as FILE.orig");
  command->add_option("FILE", options->file, "the screen")->required();
  command->add_option("-o,--output", options->output,
                      "write the screen here and leave FILE as it is");
  return {command, [options] { return RunCrlf(*options); }};
}

SubcommandRun AddMenuRecodeCommand(CLI::App& menu) {
  auto options = std::make_shared<CrlfOptions>();
  CLI::App* command = menu.add_subcommand(
      "recode",
      "write a screen (.ANS) that an editor saved as UTF-8 back in CP437, the host's character "
      "set; the original is kept as FILE.orig");
  command->add_option("FILE", options->file, "the screen")->required();
  command->add_option("-o,--output", options->output,
                      "write the screen here and leave FILE as it is");
  return {command, [options] { return RunRecode(*options); }};
}

}  // namespace app::tools
