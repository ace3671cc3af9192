/*
 * Turns a door call's final choice into one line of JSON and replaces the result file with it,
 * reporting a failed write as a runtime_error.
 */
#include "app/door/door_choice.h"

#include <stdexcept>

#include "board/files/whole_file.h"
#include "pc/cp437.h"

namespace app {

nlohmann::json ChoiceJson(const DoorChoice& choice) {
  nlohmann::json json;
  // Converted because dump() throws on text that is not valid UTF-8, as a lone byte from 0x80 up
  // would be.
  json["hotkey"] =
      choice.hotkey
          ? nlohmann::json(pc::Cp437TextToUtf8(std::string(1, static_cast<char>(*choice.hotkey))))
          : nlohmann::json(nullptr);
  if (choice.hotkey) json["text"] = pc::Cp437TextToUtf8(choice.text);
  json["menu"] = pc::Cp437TextToUtf8(choice.menu);
  if (choice.action) json["action"] = pc::Cp437TextToUtf8(board::ActionText(*choice.action));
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
