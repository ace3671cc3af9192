#include "app/tools/menu/menu_new.h"

#include <cctype>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>

#include "app/tools/formats/colour_words.h"
#include "app/tools/formats/cp437.h"
#include "app/tools/formats/file_io.h"
#include "app/tools/formats/json_source.h"
#include "app/tools/formats/menu_file.h"
#include "app/tools/formats/screen_view.h"
#include "app/tools/menu/art_analysis.h"
#include "app/tools/menu/art_options.h"

namespace app::tools {

namespace {

struct NewOptions {
  std::string name;
  std::string menus;
  std::string from;
  bool force = false;
  int cols = 80;
  int rows = 25;
};

int RunNew(const NewOptions& options) {
  const MenuPlace place = MenuPlaceFrom(options.menus, options.name, options.cols, options.rows);
  const std::string sourcePath = place.directory + place.name + ".menu.json";
  std::error_code error;
  if (!options.force && std::filesystem::exists(sourcePath, error))
    throw Failure(sourcePath + ": already there; give --force to write it anew");

  nlohmann::ordered_json source;
  source["prompt"] = "";
  source["promptColour"] = MenuColourJson(MenuColourFromAttribute(0x07));
  source["promptHighlightColour"] = MenuColourJson(MenuColourFromAttribute(0x0F));
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  if (options.from.empty()) {
    items.push_back({{"hotkey", "A"}, {"text", "First option"}});
  } else {
    std::vector<std::string> warnings;
    const std::vector<uint8_t> screenFile = ReadFileBytes(options.from);
    for (const std::string& note :
         ScreenFileNotes(screenFile, options.from, options.cols, options.rows))
      std::cerr << "lightbar menu new: note: " << options.from << ": " << note << "\n";
    // Options are read from the screen as it will stand: with CR LF.
    const bool bareLf = CountLineEnds(screenFile).bareLf > 0;
    if (bareLf)
      std::cerr << "lightbar menu new: note: " << options.from
                << ": options read from it as it shows with CR LF\n";
    const auto cells =
        DrawScreenFile(bareLf ? WithCrLf(screenFile) : screenFile, options.cols, options.rows);
    const auto found = FindArtOptions(cells, options.cols, warnings);
    for (const std::string& warning : warnings)
      std::cerr << "lightbar menu new: warning: " << options.from << ": " << warning << "\n";
    if (found.empty())
      throw Failure(options.from +
                    ": no options found: no key in a colour of its own before a space and its "
                    "text (m message area), no hotkey-like text ([M] Mail, M) Mail, (M)ail)");
    for (const ArtOption& art : found) {
      const ScreenOption& option = art.option;
      items.push_back(
          {{"hotkey", HotkeyJson(option.hotkey)}, {"text", TextFromBytes(option.text)}});
      std::cout << ShownCharacter(option.hotkey) << "  " << QuotedText(option.text) << " at ("
                << option.col << "," << option.row << ")";
      if (!art.screenKey.empty())
        std::cout << "  (the screen's key \"" << art.screenKey
                  << "\": " << ShownCharacter(option.hotkey) << " is free)";
      std::cout << "\n";
    }
  }
  const size_t count = items.size();
  source["items"] = std::move(items);
  const std::string text = source.dump(2) + "\n";
  WriteFileBytes(sourcePath, std::vector<uint8_t>(text.begin(), text.end()));
  std::cout << "wrote " << sourcePath << ": " << count << (count == 1 ? " option" : " options")
            << "\n";
  const std::string globalPath = place.directory + "GLOBAL.PBM";
  if (!std::filesystem::exists(globalPath, error)) {
    WriteFileBytes(globalPath, MenuFile{}.bytes());
    std::cout << "wrote " << globalPath << ": no global options\n";
  }
  return 0;
}

}  // namespace

SubcommandRun AddMenuNewCommand(CLI::App& menu) {
  auto options = std::make_shared<NewOptions>();
  CLI::App* command = menu.add_subcommand(
      "new", "write a first menu source NAME.menu.json (and an empty GLOBAL.PBM where none is)");
  command->add_option("NAME", options->name, "the menu's name")->required();
  command->add_option("--menus", options->menus, "the menu directory")->required();
  command->add_option("--from", options->from,
                      "an ANSI screen (.ANS): one option for each key in a colour of its own "
                      "before a space and its text (\"m message area\"), and each \"[M] Mail\", "
                      "\"M) Mail\" or \"(M)ail\" on it");
  command->add_flag("--force", options->force, "write NAME.menu.json even when it is there");
  AddScreenSize(*command, options->cols, options->rows);
  return {command, [options] { return RunNew(*options); }};
}

}  // namespace app::tools
