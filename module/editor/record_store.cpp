#include "module/editor/record_store.h"

#include <fcntl.h>

#include "module/contract/regular_file.h"

#include <sys/stat.h>
#include <algorithm>
#include <array>

#include "module/frame/call_state.h"
#include "module/screen/blocks.h"

namespace lightbar {

namespace {

using RecordBytes = std::array<uint8_t, HighlightRecord::kSize>;
constexpr long kRecordSize = static_cast<long>(HighlightRecord::kSize);

// Reads record after record from the current position. The first one that `matches` is left in
// `buffer` and the file is put back to its start; false when the end of the file comes first
// (a trailing part shorter than a record is never examined).
template <class Match>
bool ScanRecords(std::FILE* file, RecordBytes& buffer, Match matches) {
  while (std::fread(buffer.data(), 1, buffer.size(), file) == buffer.size()) {
    if (matches(buffer)) return std::fseek(file, std::ftell(file) - kRecordSize, SEEK_SET) == 0;
  }
  return false;
}

bool ScanForHotkey(std::FILE* file, RecordBytes& buffer, uint8_t hotkey) {
  return ScanRecords(file, buffer, [hotkey](const RecordBytes& r) {
    return r[HighlightRecord::kHotkey] == hotkey;
  });
}

// One whole record at the current position, which is a record boundary.
void WriteRecord(std::FILE* file, const RecordBytes& buffer) {
  std::fwrite(buffer.data(), 1, buffer.size(), file);
}

int8_t StoredByte(int value) {
  return static_cast<int8_t>(static_cast<uint8_t>(value));
}

// Where a stored block stands on the screen: a relative one is placed at its option's text.
struct Corners {
  int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
};

Corners ScreenCorners(const LocalScreen& screen, std::span<const MenuItem> items, uint8_t hotkey,
                      const HighlightRecord& record) {
  ScreenAnchor anchor;
  if (record.relative != 0) {
    const auto item = std::find_if(items.begin(), items.end(),
                                   [hotkey](const MenuItem& i) { return i.hotkey() == hotkey; });
    if (item != items.end()) anchor = LocateItemText(screen, item->text());
  }
  return {StoredByte(record.col1 + anchor.col), StoredByte(record.row1 + anchor.row),
          StoredByte(record.col2 + anchor.col), StoredByte(record.row2 + anchor.row)};
}

// The option's record found, repainted in `colour` and written back after `change`.
template <class Change>
void ChangeOwnRecord(const LocalScreen& screen, std::span<const MenuItem> items, uint8_t hotkey,
                     Change change) {
  HighlightFileHandle handle = OpenHighlightFile();
  if (!handle.holdsRecords()) return;
  RecordBytes buffer = {};
  if (!ScanForHotkey(handle.file.get(), buffer, hotkey)) return;
  const uint8_t colour = change(buffer);
  const Corners at = ScreenCorners(screen, items, hotkey, HighlightRecord::FromBytes(buffer));
  HighlightBlock(screen, at.col1, at.row1, at.col2, at.row2, colour);
  WriteRecord(handle.file.get(), buffer);
}

}  // namespace

HighlightFileHandle OpenHighlightFile() {
  const std::string name = HighlightFileName();
  struct stat info = {};
  const bool exists = ::stat(name.c_str(), &info) == 0;
  HighlightFileHandle handle;
  // Only a regular file is the highlight file; a new one is made when there is none (never
  // truncated: one that another node made since the look above keeps its records).
  handle.file.reset(
      OpenRegularStream(name, exists ? O_RDWR : O_RDWR | O_CREAT, exists ? "r+b" : "w+b"));
  if (!handle.file) return handle;
  std::fseek(handle.file.get(), 0, SEEK_END);
  handle.size = std::max(std::ftell(handle.file.get()), 0L);
  if (handle.size > 0) std::fseek(handle.file.get(), 0, SEEK_SET);
  return handle;
}

void WriteBlockRecord(const LocalScreen& screen, uint8_t hotkey, bool editRelative,
                      ScreenAnchor editAnchor, ScreenPos blockStart, ScreenPos blockEnd,
                      uint8_t& currentColour) {
  HighlightFileHandle handle = OpenHighlightFile();
  if (!handle.file) return;
  std::FILE* file = handle.file.get();
  RecordBytes buffer = {};
  bool inPlace = false;
  if (handle.holdsRecords()) {
    inPlace = ScanRecords(file, buffer, [hotkey](const RecordBytes& r) {
      return r[HighlightRecord::kHotkey] == hotkey || r[HighlightRecord::kHotkey] == 0;
    });
    if (inPlace && buffer[HighlightRecord::kHotkey] == hotkey)
      currentColour = buffer[HighlightRecord::kColour];
  }
  if (!inPlace) {
    // A new record goes after the last whole record: a trailing part shorter than a record holds
    // none, and the record must start at a multiple of 128 to be read back.
    buffer.fill(0);
    std::fseek(file, handle.size / kRecordSize * kRecordSize, SEEK_SET);
  }

  HighlightRecord record;
  record.hotkey = hotkey;
  record.relative = editRelative ? 1 : 0;
  const int col0 = editRelative ? editAnchor.col : 0;
  const int row0 = editRelative ? editAnchor.row : 0;
  record.col1 = StoredByte(blockStart.col - col0);
  record.row1 = StoredByte(blockStart.row - row0);
  record.col2 = StoredByte(blockEnd.col - col0);
  record.row2 = StoredByte(blockEnd.row - row0);
  std::fill(buffer.begin() + HighlightRecord::kReservedZero,
            buffer.begin() + HighlightRecord::kReservedKept, uint8_t{0});
  if (record.col2 < record.col1) SwapBytes(record.col1, record.col2);
  if (record.row2 < record.row1) SwapBytes(record.row1, record.row2);

  HighlightBlock(screen, blockStart.col, blockStart.row, blockEnd.col, blockEnd.row, currentColour);
  record.colour = currentColour;
  record.toBytes(buffer);
  WriteRecord(file, buffer);
}

void StepRecordColour(const LocalScreen& screen, std::span<const MenuItem> items, uint8_t hotkey,
                      ColourStep step) {
  ChangeOwnRecord(screen, items, hotkey, [step](RecordBytes& buffer) {
    const int background = buffer[HighlightRecord::kColour] >> 4;
    const int next = (background + (step == ColourStep::Down ? 15 : 17)) % 16;
    buffer[HighlightRecord::kColour] = static_cast<uint8_t>(next * 16);
    return buffer[HighlightRecord::kColour];
  });
}

void DeleteBlockRecord(const LocalScreen& screen, std::span<const MenuItem> items, uint8_t hotkey) {
  ChangeOwnRecord(screen, items, hotkey, [](RecordBytes& buffer) {
    buffer[HighlightRecord::kHotkey] = 0;
    return uint8_t{0};
  });
}

}  // namespace lightbar
