// A highlight file as the tools see it: its whole records, byte for byte, and what trails them.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "module/contract/records.h"

namespace app::tools {

struct GlmFile {
  using RecordBytes = std::array<uint8_t, lightbar::HighlightRecord::kSize>;
  std::vector<RecordBytes> records;
  std::vector<uint8_t> trailing;  // a partial record at the end, which no reader takes

  static GlmFile FromBytes(const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> bytes() const;
  lightbar::HighlightRecord record(size_t index) const {
    return lightbar::HighlightRecord::FromBytes(records[index]);
  }

  // The JSON form: every field, and the bytes beyond them only when they are not zero.
  nlohmann::ordered_json toJson() const;
  // The inverse of toJson; throws SourceError naming the place in the source.
  static GlmFile FromJson(const nlohmann::json& source);
};

// The largest file the module's loader holds in one block, and the whole records in it.
inline constexpr size_t kMaxGlmBytes = 65535;
inline constexpr size_t kMaxGlmRecords = kMaxGlmBytes / lightbar::HighlightRecord::kSize;

// A highlight file's size as the module reads it: whole records only (a partial one at the end
// is ignored), and no more than kMaxGlmBytes. The one statement of these rules: the refusals
// and warnings of the tools and the findings of `glm check` all take them from here.
struct GlmSize {
  size_t bytes = 0;
  size_t wholeBytes() const { return bytes - tailBytes(); }
  size_t tailBytes() const { return bytes % lightbar::HighlightRecord::kSize; }
  bool tooLong() const { return bytes > kMaxGlmBytes; }
};

}  // namespace app::tools
