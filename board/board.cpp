/*
 * Joins the emulated machine, the caller's line and the input driver. Keys with a character go
 * into the BIOS keyboard buffer, those without to the hooks, and bytes from the line pass through
 * enterForms_ into line_. waitKey and pollKey flush the console, then take a buffered key before a
 * line byte and note in fromRemote_ which it was. Once the driver has no more input, waiting ends
 * in a HangUp exception.
 */
#include "board/board.h"

#include <ctime>

#include "board/host/bound_board.h"
#include "board/host/macros.h"

namespace board {

Board::Board(const BoardSettings& settings, Clock& clock, LineSink& line, InputDriver& input)
    : settings_(settings),
      clock_(clock),
      input_(input),
      machine_(settings.environment, settings.cols, settings.rows),
      console_(machine_.screen, line),
      records_(settings.caller, settings.menuDirectory, settings.menuName) {
  // Giving the time slice away waits for the caller's next key, one timer tick at most.
  machine_.services.onRelease([this](pc::ReleaseCall) {
    if (!input_.idle(*this)) throw HangUp{"input exhausted"};
  });
}

Board::~Board() {
  UnbindBoard(*this);
}

void Board::pressKey(pc::KeyStroke key) {
  if (key.character == 0) {
    // Scan code in the high byte over a zero character, as the BIOS reports extended keys: F1,
    // scan code 3Bh, becomes 3B00h.
    hooks_.offer(static_cast<uint16_t>(key.scanCode << 8));  // untaken: the host's own, ignored
    return;
  }
  machine_.keyboard.store(key);  // a full buffer drops the key, as the BIOS does
}

void Board::receiveLine(std::span<const uint8_t> bytes) {
  enterForms_.take(bytes, line_);
}

uint8_t Board::waitKey() {
  console_.flush();
  for (;;) {
    if (auto key = machine_.keyboard.read()) {
      fromRemote_ = false;
      return key->character;
    }
    if (!line_.empty()) {
      const uint8_t byte = line_.front();
      line_.pop_front();
      fromRemote_ = true;
      return byte;
    }
    // Input that arrives need not be a key to return, since pressKey may hand it to the hooks, so
    // the loop looks at both sources again.
    if (!input_.awaitInput(*this)) throw HangUp{"input exhausted"};
  }
}

uint8_t Board::pollKey() {
  console_.flush();
  if (auto key = machine_.keyboard.read()) {
    fromRemote_ = false;
    return key->character;
  }
  // The driver is called only when nothing is waiting, and line_ is tested again because the call
  // may have filled it. A key stored in the keyboard buffer meanwhile is left for the next call.
  if (line_.empty()) input_.lineLull(*this);
  if (!line_.empty()) {
    const uint8_t byte = line_.front();
    line_.pop_front();
    fromRemote_ = true;
    return byte;
  }
  // Nothing was waiting; fromRemote_ keeps its value from the last key.
  return 0;
}

void Board::editModeOn() {
  editMode_ = true;
  log_.add({"editmode", {std::string("on")}});
}

void Board::editModeOff() {
  editMode_ = false;
  log_.add({"editmode", {std::string("off")}});
}

std::string Board::expandMacros(std::string_view source, size_t maxLength) const {
  return ExpandMacros(source, maxLength, [this](std::string_view name) -> std::string {
    if (name == "USER") return records_.caller().name;
    if (name == "NODE") return std::to_string(records_.caller().node);
    if (name == "MENU") return settings_.menuName;
    const std::time_t now = static_cast<std::time_t>(clock_.nowSeconds());
    std::tm local = {};
    localtime_r(&now, &local);
    char text[32] = {};
    if (name == "DATE") {
      std::strftime(text, sizeof text, "%d-%m-%Y", &local);
      return text;
    }
    if (name == "TIME") {
      std::strftime(text, sizeof text, "%H:%M", &local);
      return text;
    }
    return {};
  });
}

std::string Board::hookName(lightbar::KeyHookFn hook) const {
  auto it = hookNames_.find(hook);
  return it == hookNames_.end() ? std::string("unknown") : it->second;
}

}  // namespace board
