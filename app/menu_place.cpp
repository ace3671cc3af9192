/*
 * Turns a directory and a menu name into checked file paths. MenuPlaceFrom validates both and adds
 * the separator that file() relies on; the two Require functions then test for files through
 * has().
 */
#include "app/menu_place.h"

#include <filesystem>

#include "app/command_error.h"
#include "board/menu_files/menu_screen.h"

namespace app {

std::string MenuPlace::file(std::string_view extension) const {
  return directory + name + std::string(extension);
}

bool MenuPlace::has(std::string_view extension) const {
  std::error_code error;
  // With the error_code overload a path that cannot be examined counts as absent instead of
  // throwing.
  return std::filesystem::exists(file(extension), error);
}

MenuPlace MenuPlaceFrom(const std::string& directory, const std::string& name, int cols, int rows) {
  if (const std::string why = board::CheckMenuName(name); !why.empty())
    throw UsageError("--menu: " + why);
  std::error_code error;
  if (!std::filesystem::is_directory(directory, error))
    throw UsageError("--menus: '" + directory + "' is not a directory");
  MenuPlace place;
  place.directory = directory;
  // back() needs a non-empty string, which the is_directory test above ensures, since an empty
  // path is no directory. "menus" becomes "menus/", while "menus/" stays as it is.
  if (place.directory.back() != '/') place.directory += '/';
  place.name = name;
  place.cols = cols;
  place.rows = rows;
  return place;
}

void RequireMenu(const MenuPlace& place) {
  if (!place.has(".PBM") && !place.has(".ANS"))
    throw UsageError("--menu: there is neither " + place.file(".PBM") + " nor " +
                     place.file(".ANS"));
}

void RequireMenuFile(const MenuPlace& place, std::string_view extension, std::string_view what) {
  if (!place.has(extension))
    throw UsageError(place.file(extension) + ": no such " + std::string(what));
}

}  // namespace app
