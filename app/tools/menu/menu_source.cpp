/*
 * Turns the bytes of a screen file into a list of options, and such a list into the JSON text of a
 * menu source on disk. A caller asks BareLfRefusal first, then passes the bytes to
 * ReadScreenOptions, the options with their actions to MenuSource, and the result to
 * WriteMenuSource. The functions share no state; what one finds travels to the next in its return
 * value.
 */
#include "app/tools/menu/menu_source.h"

#include <filesystem>
#include <iostream>

#include "app/tools/formats/colour_words.h"
#include "app/tools/formats/cp437.h"
#include "app/tools/formats/file_io.h"
#include "app/tools/formats/json_source.h"
#include "app/tools/formats/menu_file.h"
#include "app/tools/formats/screen_view.h"
#include "app/tools/menu/art_analysis.h"

namespace app::tools {

ScreenRead ReadScreenOptions(const std::vector<uint8_t>& file, int cols, int rows) {
  ScreenRead read;
  // The bytes are drawn to cells first, so options are looked for on the finished screen and not
  // in the order the file sends its text.
  read.options = FindArtOptions(DrawScreenFile(file, cols, rows), cols, read.warnings);
  read.noMenu = NoMenuHere(read.options);
  return read;
}

std::string BareLfRefusal(const std::vector<uint8_t>& file, const std::string& path) {
  const LineEnds ends = CountLineEnds(file);
  if (ends.bareLf == 0) return "";
  // The count chooses the wording: 1 gives "1 line ends in a bare LF", 3 gives "3 lines end in a
  // bare LF".
  return std::to_string(ends.bareLf) + (ends.bareLf == 1 ? " line ends" : " lines end") +
         " in a bare LF, which callers see as a staircase: run `lightbar menu crlf " + path +
         "` first (or give --as-sent to take the screen as it is sent)";
}

nlohmann::ordered_json MenuSource(const std::vector<ArtOption>& options,
                                  const std::vector<std::string>& actions) {
  // An ordered object keeps its keys as they are inserted, so the order of the statements here is
  // the order in the written file.
  nlohmann::ordered_json source;
  source["prompt"] = "";
  // PC text attributes: 0x07 is light grey on black, 0x0F bright white on black.
  source["promptColour"] = MenuColourJson(MenuColourFromAttribute(0x07));
  source["promptHighlightColour"] = MenuColourJson(MenuColourFromAttribute(0x0F));
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (size_t i = 0; i < options.size(); ++i) {
    const ScreenOption& option = options[i].option;
    nlohmann::ordered_json item = {{"hotkey", HotkeyJson(option.hotkey)},
                                   {"text", TextFromBytes(option.text)}};
    // The key is left out, not written empty, when the option has no action or the list is shorter
    // than the options.
    if (i < actions.size() && !actions[i].empty()) item["action"] = actions[i];
    items.push_back(std::move(item));
  }
  // With no options found, one sample item keeps the list from being empty.
  if (options.empty()) items.push_back({{"hotkey", "A"}, {"text", "First option"}});
  source["items"] = std::move(items);
  return source;
}

void WriteMenuSource(const std::string& path, const nlohmann::ordered_json& source) {
  const std::string text = source.dump(2) + "\n";
  WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
  // The source is const here, so this lookup cannot add a key: "items" must be present, as it is
  // in what MenuSource returns.
  const size_t count = source["items"].size();
  std::cout << "wrote " << path << ": " << count << (count == 1 ? " option" : " options") << "\n";
}

void WriteGlobalWhereNone(const std::string& directory) {
  // Joined without a separator, hence the '/' the directory must end in.
  const std::string globalPath = directory + "GLOBAL.PBM";
  std::error_code error;
  // An existing file is left as it is, whatever it holds.
  if (std::filesystem::exists(globalPath, error)) return;
  WriteFileBytes(globalPath, MenuFile{}.bytes());
  std::cout << "wrote " << globalPath << ": no global options\n";
}

std::string OptionLine(const ArtOption& art) {
  const ScreenOption& option = art.option;
  std::string line = ShownCharacter(option.hotkey) + "  " + QuotedText(option.text) + " at (" +
                     std::to_string(option.col) + "," + std::to_string(option.row) + ")";
  if (!art.screenKey.empty())
    line += "  (the screen's key \"" + art.screenKey + "\": " + ShownCharacter(option.hotkey) +
            " is free)";
  return line;
}

}  // namespace app::tools
