// `lightbar menu crlf`: a screen whose lines end in a bare LF, written with CR LF, the original
// kept beside it.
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

int RunCrlf(const CrlfOptions& options) {
  const std::vector<uint8_t> bytes = ReadFileBytes(options.file);
  // Menu and highlight files start with NUL bytes; a screen hardly ever holds one.
  const auto head = bytes.begin() + static_cast<long>(std::min<size_t>(DrawnSize(bytes), 64));
  if (std::find(bytes.begin(), head, uint8_t{0}) != head)
    throw Failure(options.file +
                  ": not a screen: it starts with NUL bytes (a menu or highlight "
                  "file?); nothing written");
  const LineEnds ends = CountLineEnds(bytes);
  if (ends.bareLf == 0) {
    std::cout << options.file << ": every line ends in CR LF already; nothing written\n";
    return 0;
  }
  std::string output = options.output;
  if (output.empty()) {
    const std::string original = options.file + ".orig";
    if (Exists(original))
      throw Failure(original + ": already there; give -o to write the screen elsewhere");
    WriteFileBytes(original, bytes);
    std::cout << "kept the original as " << original << "\n";
    output = options.file;
  }
  WriteFileBytes(output, WithCrLf(bytes));
  std::cout << "wrote " << output << ": " << Plural(ends.bareLf, "bare LF", "bare LFs")
            << " made CR LF\n";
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

}  // namespace app::tools
