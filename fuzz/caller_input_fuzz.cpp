// The caller-input stage on any bytes from the caller's line, with the lull passing between
// them: every byte belongs to exactly one whole key, a key keeps at most its cap of bytes (and
// says so when it had more), and what the host's key input gets for a key is the key's own
// byte, a lone Esc, one of the forms of the module's decoding table, or nothing.
//
// Input: the caller's bytes; 0xFF is the lull passing, 0xFF 0xFF the byte 0xFF.
#include <cstdint>
#include <string_view>

#include "board/caller_input/key_reader.h"
#include "board/caller_input/mouse_report.h"
#include "board/caller_input/terminal_keys.h"
#include "fuzz/support/check.h"

namespace {

constexpr uint8_t kLull = 0xFF;

bool IsModuleForm(std::string_view form) {
  for (const std::string_view known : {"\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[H", "\x1b[K",
                                       "\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x7f", "\xe0"})
    if (form == known) return true;
  return false;
}

void CheckKey(const board::Key& key, size_t fed) {
  FUZZ_CHECK(key.length <= board::kMaxSequenceBytes, "a key kept %zu bytes", key.length);
  FUZZ_CHECK(key.length == std::min(fed, board::kMaxSequenceBytes), "a key of %zu bytes kept %zu",
             fed, key.length);
  if (fed > board::kMaxSequenceBytes) FUZZ_CHECK(key.capped, "a key over the cap is not capped");
  const board::ModuleKey module = board::ModuleKeyOf(key);
  const std::string_view form(reinterpret_cast<const char*>(module.bytes.data()), module.length);
  switch (key.kind) {
    case board::Key::Kind::Character:
      FUZZ_CHECK(key.length == 1 && form.size() == 1 && form[0] == static_cast<char>(key.bytes[0]),
                 "a character key is not its byte");
      break;
    case board::Key::Kind::Esc:
      FUZZ_CHECK(form == "\x1b", "an Esc key is not ESC");
      break;
    case board::Key::Kind::Alt:
      FUZZ_CHECK(form.empty(), "an Alt key is typed");
      break;
    case board::Key::Kind::Sequence:
      FUZZ_CHECK(form.empty() || IsModuleForm(form), "a sequence gives a form the module lacks");
      if (key.capped) FUZZ_CHECK(form.empty(), "a capped sequence is typed");
      if (const auto mouse = board::MouseReportOf(key))
        FUZZ_CHECK(form.empty() && mouse->col >= 1 && mouse->row >= 1, "a bad mouse report");
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  board::KeyReader reader;
  size_t fed = 0;  // bytes of the key begun
  for (size_t i = 0; i < size; ++i) {
    std::optional<board::Key> key;
    if (data[i] == kLull && !(i + 1 < size && data[i + 1] == kLull)) {
      key = reader.lull();
    } else {
      if (data[i] == kLull) ++i;
      ++fed;
      key = reader.byte(data[i]);
    }
    if (!key) continue;
    CheckKey(*key, fed);
    fed = 0;
  }
  return 0;
}
