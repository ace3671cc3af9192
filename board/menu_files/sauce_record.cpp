/*
 * Finds a SAUCE record in the last 128 bytes of a file and copies its fields out, the wider ones
 * as little-endian numbers; a file shorter than that, or without the "SAUCE00" mark, gives no
 * record.
 */
#include "board/menu_files/sauce_record.h"

#include <cstring>

#include "module/contract/bytes.h"

namespace board {

std::optional<SauceRecord> ReadSauceRecord(std::span<const uint8_t> file) {
  if (file.size() < kSauceSize) return std::nullopt;
  const std::span<const uint8_t> record = file.last(kSauceSize);
  if (std::memcmp(record.data(), "SAUCE00", 7) != 0) return std::nullopt;
  SauceRecord sauceRecord;
  sauceRecord.fileSize = lightbar::ReadLE32(record, sauce::kFileSize);
  sauceRecord.dataType = record[sauce::kDataType];
  sauceRecord.fileType = record[sauce::kFileType];
  sauceRecord.widthChars = lightbar::ReadLE16(record, sauce::kWidth);
  sauceRecord.heightRows = lightbar::ReadLE16(record, sauce::kHeight);
  sauceRecord.flags = record[sauce::kFlags];
  return sauceRecord;
}

}  // namespace board
