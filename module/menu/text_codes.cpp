#include "module/menu/text_codes.h"

#include <array>
#include <cstdint>

#include "module/contract/bytes.h"
#include "module/host/host.h"
#include "module/host/host_data.h"

namespace lightbar {

namespace {
constexpr size_t kNameBOffset = 4;

// The user's own name in the host's record A: the text at its start.
void AppendNameA(std::string& out) {
  std::array<uint8_t, kRecordASize> record = {};
  HostReadRecordA(HostUserRecord().recordNumberA(), record);
  out += FieldText(record, 0, kRecordASize);
}

// The name in the host's record B: the text 4 bytes into it.
void AppendNameB(std::string& out) {
  std::array<uint8_t, kRecordBSize> record = {};
  HostReadRecordB(HostUserRecord().recordNumberB(), record);
  out += FieldText(record, kNameBOffset, kRecordBSize - kNameBOffset);
}
}  // namespace

bool TextCodes::put(std::string_view text, size_t at, std::string& out) {
  switch (text[at]) {
    case '~':
      out += std::to_string(static_cast<int16_t>(HostValueA()));
      return true;
    case '`':
      AppendNameB(out);
      return true;
    case '@':
      // A macro's opening "@<" and its closing '@' stay for the host's expansion.
      if (macroOpen || (at + 1 < text.size() && text[at + 1] == '<')) {
        macroOpen = !macroOpen;
        out += '@';
      } else {
        AppendNameA(out);
      }
      return true;
    default:
      return false;
  }
}

}  // namespace lightbar
