// `lightbar menu new --all`: a menu source for every screen of the directory that draws options,
// each option with the action its text names; the other screens are art to show.
#include <filesystem>
#include <iostream>

#include "app/tools/formats/cp437.h"
#include "app/tools/formats/file_io.h"
#include "app/tools/formats/menu_directory.h"
#include "app/tools/menu/action_proposals.h"
#include "app/tools/menu/menu_new.h"
#include "app/tools/menu/menu_source.h"
#include "board/menu_files/sauce_record.h"

namespace app::tools {

namespace {

const char* const kTool = "lightbar menu new";

struct Screen {
  // The file as the directory listing gave it; its path goes into messages and its name, without
  // the ending, into the name of the source.
  DirectoryFile file;
  std::string title;
  // Kept from the first pass, so the second pass neither reads nor draws the file again.
  ScreenRead read;
};

// The SAUCE record's title (its bytes 7 to 41), spaces at the end dropped.
std::string SauceTitle(const std::vector<uint8_t>& file) {
  if (!board::ReadSauceRecord(file)) return "";
  // Counts back from the end, where a SAUCE record stands. The check above must come first: in a
  // file shorter than the record this iterator would lie before begin().
  const auto record = file.end() - static_cast<long>(board::kSauceSize);
  std::string title(record + 7, record + 42);
  while (!title.empty() && (title.back() == ' ' || title.back() == '\0')) title.pop_back();
  return title;
}

}  // namespace

// Works in two passes: the first reads the screens, the second proposes actions and writes
// sources. They cannot be merged, because ProposeAction is given the names and titles of all
// screens read, and a bare LF in one screen must stop the run before anything is written.
int RunNewAll(const NewOptions& options) {
  const MenuPlace place = MenuPlaceFrom(options.menus, options.first, options.cols, options.rows);
  std::set<std::string> doors;
  if (!options.doors.empty()) doors = DoorNames(options.doors);
  DirectoryFiles found = FilesEnding(place.directory, ".ANS", kTool);
  // Starts from the files the listing itself left out, so they too make the exit status 1.
  size_t skipped = found.skipped;
  const auto skip = [&](const std::string& path, const std::string& why) {
    std::cerr << kTool << ": skipped " << ShownName(path) << ": " << why << "\n";
    ++skipped;
  };

  std::vector<Screen> screens;
  std::vector<std::string> bareLf;
  for (const DirectoryFile& file : found.files) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file.path, error);
    if (error) {
      skip(file.path, error.message());
      continue;
    }
    if (size == 0) {
      skip(file.path, "empty");
      continue;
    }
    // Checked on the size the file system reports, before the file is loaded into memory.
    if (size > kMaxScreenBytes) {
      skip(file.path, std::to_string(size) + " bytes, more than a screen has (at most " +
                          std::to_string(kMaxScreenBytes) + ")");
      continue;
    }
    std::vector<uint8_t> bytes;
    try {
      bytes = ReadFileBytes(file.path);
    } catch (const Failure& failure) {
      skip(file.path, failure.what());
      continue;
    }
    if (const std::string refusal = BareLfRefusal(bytes, file.path);
        !refusal.empty() && !options.asSent) {
      // Gathered rather than reported at once, so one run names all the screens to convert. With
      // asSent the refusal is passed over and the screen is read as it is.
      bareLf.push_back(file.path + ": " + refusal);
      continue;
    }
    screens.push_back({file, SauceTitle(bytes), ReadScreenOptions(bytes, place.cols, place.rows)});
  }
  if (!bareLf.empty()) {
    for (const std::string& line : bareLf) std::cerr << kTool << ": " << line << "\n";
    std::cerr << kTool << ": nothing written: the tree is built from the screens as callers see "
              << "them\n";
    return 1;
  }

  // The third value is true for a screen with a menu; art screens are listed too, with false.
  std::vector<NamedScreen> named;
  for (const Screen& screen : screens)
    named.push_back({screen.file.name, screen.title, screen.read.noMenu.empty()});
  size_t written = 0;
  for (const Screen& screen : screens) {
    const std::string& name = screen.file.name;
    // Art is not counted as skipped, so a directory of menus and art can still end with 0.
    if (!screen.read.noMenu.empty()) {
      std::cout << name << ".ANS: art to show, no menu here (" << screen.read.noMenu << ")\n";
      continue;
    }
    const std::string sourcePath = place.directory + name + ".menu.json";
    std::error_code error;
    if (!options.force && std::filesystem::exists(sourcePath, error)) {
      skip(sourcePath, "already there; give --force to write it anew");
      continue;
    }
    for (const std::string& warning : screen.read.warnings)
      std::cerr << kTool << ": warning: " << screen.file.path << ": " << warning << "\n";
    // Gets one entry per option in the same order, empty where no action is proposed, because
    // MenuSource pairs the two lists by index.
    std::vector<std::string> actions;
    for (const ArtOption& art : screen.read.options) {
      const ProposedAction proposed =
          ProposeAction(TextFromBytes(art.option.text), name, name == options.first, named, doors);
      actions.push_back(proposed.action);
      std::cout << name << ": " << OptionLine(art);
      if (!proposed.action.empty())
        std::cout << " -> " << proposed.action << " (" << proposed.why << ")";
      else if (!proposed.why.empty())
        std::cout << " (" << proposed.why << ")";
      std::cout << "\n";
    }
    WriteMenuSource(sourcePath, MenuSource(screen.read.options, actions));
    ++written;
  }
  if (written > 0) WriteGlobalWhereNone(place.directory);
  // Reached with both counts at 0 when the directory holds no screens or just art; otherwise a
  // line about the skipped or written files has already been printed.
  if (written == 0 && skipped == 0)
    std::cerr << kTool << ": " << place.directory << ": no screen with a menu on it\n";
  // A partial run, say four sources written and one file skipped, gives 1.
  return written > 0 && skipped == 0 ? 0 : 1;
}

}  // namespace app::tools
