#include "app/tools/formats/glm_file.h"

#include <algorithm>

#include "app/tools/formats/colour_words.h"
#include "app/tools/formats/json_source.h"

namespace app::tools {

using lightbar::HighlightRecord;

namespace {

// Bytes 0 to 6 are the record's fields; the rest are reserved.
std::vector<bool> RecordFields() {
  std::vector<bool> covered(HighlightRecord::kSize, false);
  std::fill_n(covered.begin(), HighlightRecord::kReservedZero, true);
  return covered;
}

ordered_json RelativeJson(uint8_t relative) {
  if (relative <= 1) return relative == 1;
  return relative;  // a value other than the editor's 1, kept as it is
}

}  // namespace

GlmFile GlmFile::FromBytes(const std::vector<uint8_t>& bytes) {
  GlmFile file;
  const size_t count = bytes.size() / HighlightRecord::kSize;
  file.records.resize(count);
  for (size_t i = 0; i < count; ++i)
    std::copy_n(bytes.begin() + static_cast<long>(i * HighlightRecord::kSize),
                HighlightRecord::kSize, file.records[i].begin());
  file.trailing.assign(bytes.begin() + static_cast<long>(count * HighlightRecord::kSize),
                       bytes.end());
  return file;
}

std::vector<uint8_t> GlmFile::bytes() const {
  std::vector<uint8_t> out;
  for (const auto& record : records) out.insert(out.end(), record.begin(), record.end());
  out.insert(out.end(), trailing.begin(), trailing.end());
  return out;
}

ordered_json GlmFile::toJson() const {
  ordered_json out;
  ordered_json list = ordered_json::array();
  const std::vector<bool> fields = RecordFields();
  for (const auto& bytes : records) {
    const HighlightRecord r = HighlightRecord::FromBytes(bytes);
    ordered_json entry;
    entry["hotkey"] = HotkeyJson(r.hotkey);
    entry["colour"] = HighlightColourJson(r.colour);
    entry["relative"] = RelativeJson(r.relative);
    entry["col1"] = r.col1;
    entry["row1"] = r.row1;
    entry["col2"] = r.col2;
    entry["row2"] = r.row2;
    ordered_json other = OtherBytesJson(bytes, fields);
    if (!other.empty()) entry["otherBytes"] = std::move(other);
    list.push_back(std::move(entry));
  }
  out["records"] = std::move(list);
  if (!trailing.empty()) out["trailing"] = HexBytes(trailing);
  return out;
}

GlmFile GlmFile::FromJson(const nlohmann::json& source) {
  CheckObject(source, "the source", {"records", "trailing"});
  if (!source.contains("records") || !source["records"].is_array())
    throw SourceError("records", "must be a list of records");
  GlmFile file;
  const std::vector<bool> fields = RecordFields();
  const auto& list = source["records"];
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string where = "records[" + std::to_string(i) + "]";
    const auto& entry = list[i];
    CheckObject(entry, where,
                {"hotkey", "colour", "relative", "col1", "row1", "col2", "row2", "otherBytes"});
    for (const char* key : {"hotkey", "colour", "col1", "row1", "col2", "row2"})
      if (!entry.contains(key)) throw SourceError(where, std::string("has no ") + key);
    HighlightRecord r;
    r.hotkey = Hotkey(entry["hotkey"], where + ".hotkey");
    r.colour = HighlightColourFromJson(entry["colour"], where + ".colour");
    if (entry.contains("relative")) {
      const auto& relative = entry["relative"];
      r.relative = relative.is_boolean()
                       ? static_cast<uint8_t>(relative.get<bool>())
                       : static_cast<uint8_t>(NumberIn(relative, where + ".relative", 0, 255));
    }
    const auto corner = [&](const char* key) {
      return static_cast<int8_t>(NumberIn(entry[key], where + "." + key, -128, 127));
    };
    r.col1 = corner("col1");
    r.row1 = corner("row1");
    r.col2 = corner("col2");
    r.row2 = corner("row2");
    RecordBytes bytes = {};
    r.toBytes(bytes);
    if (entry.contains("otherBytes"))
      ApplyOtherBytes(entry["otherBytes"], where + ".otherBytes", bytes, fields);
    file.records.push_back(bytes);
  }
  if (source.contains("trailing")) {
    file.trailing = BytesFromHex(source["trailing"], "trailing");
    if (file.trailing.size() >= HighlightRecord::kSize)
      throw SourceError("trailing", "holds a whole record or more; give it as a record");
  }
  return file;
}

}  // namespace app::tools
