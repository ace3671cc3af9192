// The menu source `menu new` writes from a screen: the options the screen draws, read from it as
// it stands (or the refusal of a screen whose lines end in a bare LF), each with its action.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tools/menu/art_options.h"

namespace app::tools {

// The biggest screen file the tools read as a menu screen: art of a few hundred rows is far less.
inline constexpr size_t kMaxScreenBytes = size_t{512} << 10;

struct ScreenRead {
  std::vector<ArtOption> options;
  std::vector<std::string> warnings;
  std::string noMenu;  // why the screen is no menu; empty when it is one
};

// The options of the screen file's bytes on a board of `cols` x `rows`.
ScreenRead ReadScreenOptions(const std::vector<uint8_t>& file, int cols, int rows);

// Why the screen at `path` is not read until its lines end in CR LF, "" when they do.
std::string BareLfRefusal(const std::vector<uint8_t>& file, const std::string& path);

// The source of a menu of these options; `actions` holds one action text (or "") per option.
nlohmann::ordered_json MenuSource(const std::vector<ArtOption>& options,
                                  const std::vector<std::string>& actions);

// Writes `source` whole to `path`.
void WriteMenuSource(const std::string& path, const nlohmann::ordered_json& source);

// An empty GLOBAL.PBM in the directory (ending in '/') when it has none; says so.
void WriteGlobalWhereNone(const std::string& directory);

// "M  \"Mail\" at (5,3)", with the screen's key where the hotkey is proposed for it.
std::string OptionLine(const ArtOption& art);

}  // namespace app::tools
