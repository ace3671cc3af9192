#include "app/door/door_choice.h"

#include <stdexcept>

#include "board/files/whole_file.h"
#include "pc/cp437.h"
#include "pc/utf8.h"

namespace app {

namespace {

std::string Utf8(std::string_view cp437) {
  std::string out;
  for (const char c : cp437) pc::AppendUtf8(pc::Cp437Glyph(static_cast<uint8_t>(c)), out);
  return out;
}

}  // namespace

nlohmann::json ChoiceJson(const DoorChoice& choice) {
  nlohmann::json json;
  json["hotkey"] = choice.hotkey
                       ? nlohmann::json(Utf8(std::string(1, static_cast<char>(*choice.hotkey))))
                       : nlohmann::json(nullptr);
  if (choice.hotkey) json["text"] = Utf8(choice.text);
  json["menu"] = Utf8(choice.menu);
  if (choice.action) json["action"] = Utf8(board::ActionText(*choice.action));
  return json;
}

void WriteChoiceFile(const std::filesystem::path& path, const DoorChoice& choice) {
  try {
    board::WriteWholeFile(path, ChoiceJson(choice).dump() + "\n", 0600);
  } catch (const board::WholeFileError& error) {
    throw std::runtime_error(std::string("the result: ") + error.what());
  }
}

}  // namespace app
