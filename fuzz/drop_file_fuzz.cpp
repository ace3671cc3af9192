// The drop file reader on any bytes, as a door reads what a board wrote: it returns fields or
// refuses in one line (DropFileError), nothing else. What it read, written again, is a file of
// the same kind that reads back to the same bytes once more.
//
// Input: one byte choosing the reading (0 DOOR32.SYS, 1 DOOR.SYS, 2 DORINFO1.DEF, else told by
// content), then the file's bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "board/dropfile/drop_file.h"
#include "fuzz/support/check.h"

namespace {

void CheckText(const std::string& text, const char* what) {
  FUZZ_CHECK(text.size() <= board::kMaxDropLineBytes * 2 + 1, "%s is %zu bytes", what, text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    FUZZ_CHECK(byte >= 0x20 && byte != 0x7F, "%s holds the control byte 0x%02X", what, byte);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  board::DropKind kind = board::DropKind::Door32;
  board::DropInfo info;
  try {
    kind = data[0] <= 2 ? static_cast<board::DropKind>(data[0]) : board::DetectDropKind(bytes);
    info = board::ParseDropFile(kind, bytes);
  } catch (const board::DropFileError& error) {
    FUZZ_CHECK(std::strchr(error.what(), '\n') == nullptr, "an error of more than one line");
    return 0;
  }
  FUZZ_CHECK(bytes.size() <= board::kMaxDropFileBytes, "read %zu bytes, over the cap",
             bytes.size());
  for (const auto& [text, what] :
       {std::pair{&info.boardName, "board name"}, std::pair{&info.sysopName, "sysop name"},
        std::pair{&info.realName, "real name"}, std::pair{&info.alias, "alias"},
        std::pair{&info.location, "location"}, std::pair{&info.directory, "directory"}})
    CheckText(*text, what);

  std::string written;
  try {
    written = board::FormatDropFile(kind, info);
  } catch (const board::DropFileError&) {
    return 0;  // a field too long to write (a DORINFO1.DEF name joined from two lines)
  }
  FUZZ_CHECK(board::DetectDropKind(written) == kind, "a written file is told as another kind");
  const board::DropInfo again = board::ParseDropFile(kind, written);
  FUZZ_CHECK(board::FormatDropFile(kind, again) == written,
             "written, read and written again differ");
  return 0;
}
