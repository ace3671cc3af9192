// Where a menu's files are, as --menus and --menu give them: checked in one place for every
// command. A file of the menu that the command needs and that is not there is misuse of the
// command line (exit status 2), as a --menus that is no directory is.
#pragma once

#include <string>
#include <string_view>

namespace app {

struct MenuPlace {
  std::string directory;  // ends in a path separator
  std::string name;
  int cols = 80;
  int rows = 25;

  std::string file(std::string_view extension) const;  // ".PBM": DIRECTORY/NAME.PBM
  bool has(std::string_view extension) const;          // is that file there?
};

// The menu of --menus and --menu; throws UsageError for a name that is no file name or a
// directory that is not there.
MenuPlace MenuPlaceFrom(const std::string& directory, const std::string& name, int cols = 80,
                        int rows = 25);
// Throws UsageError unless the menu has its screen (NAME.ANS) or its menu file (NAME.PBM):
// without either there is no menu to show.
void RequireMenu(const MenuPlace& place);
// Throws UsageError "DIRECTORY/NAME.EXT: no such WHAT" unless that file is there.
void RequireMenuFile(const MenuPlace& place, std::string_view extension, std::string_view what);

}  // namespace app
