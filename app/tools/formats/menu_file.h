// A host menu file as the tools see it: the header and items kept whole, and what trails them.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "module/contract/records.h"

namespace app::tools {

struct MenuFile {
  lightbar::MenuHeader header;
  std::vector<lightbar::MenuItem> items;
  std::vector<uint8_t> trailing;  // a partial item at the end, which no reader takes

  // Throws Failure naming `path` when the file is shorter than its header.
  static MenuFile FromBytes(const std::vector<uint8_t>& bytes, const std::string& path);
  std::vector<uint8_t> bytes() const;

  // The JSON form: the fields the module reads (access conditions only where they limit), and
  // the other bytes only when they are not zero.
  nlohmann::ordered_json toJson() const;
  // The inverse of toJson; throws SourceError naming the place in the source.
  static MenuFile FromJson(const nlohmann::json& source);
};

// Reads NAME.PBM: throws Failure when it cannot be read or is truncated.
MenuFile ReadMenuFile(const std::string& path);

// The time frame that allows every half hour of the week: what a source without one means.
bool AlwaysOpen(std::span<const uint8_t, lightbar::ItemAccess::kTimeFrameSize> timeFrame);

inline constexpr const char* kDayKeys[7] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

}  // namespace app::tools
