// The host stand-in: one PC, its console, the caller's data and keys, and the services behind a
// module's host function table (bound to it by board/host/host_slots.h).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "board/call_log.h"
#include "board/caller_input/enter_forms.h"
#include "board/clock.h"
#include "board/host/hook_registry.h"
#include "board/host/host_records.h"
#include "board/host_console/console.h"
#include "board/input_driver.h"
#include "module/contract/slots.h"
#include "pc/machine.h"

namespace board {

struct BoardSettings {
  CallerProfile caller;
  std::string menuDirectory;  // ends in a path separator
  std::string menuName;
  int cols = 80;
  int rows = 25;
  pc::Environment environment = pc::Environment::Default();
};

class Board {
 public:
  Board(const BoardSettings& settings, Clock& clock, LineSink& line, InputDriver& input);
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  pc::Machine& machine() { return machine_; }
  Console& console() { return console_; }
  HookRegistry& hooks() { return hooks_; }
  const HostRecords& records() const { return records_; }
  Clock& clock() { return clock_; }
  CallLog& log() { return log_; }
  const BoardSettings& settings() const { return settings_; }
  // The host goes to another menu of the directory (a menu action): shown and called next.
  void goToMenu(const std::string& name) {
    settings_.menuName = name;
    records_.setMenuName(name);
  }
  bool remoteCaller() const { return settings_.caller.speed != 0; }

  // A key pressed on the local keyboard: an extended key (character 0) goes to the key hooks,
  // a character key into the keyboard buffer.
  void pressKey(pc::KeyStroke key);
  // Bytes arriving on the caller's line as sent (`call`, `run`); every form of Enter becomes one
  // CR, and the module decodes the keys.
  void receiveLine(std::span<const uint8_t> bytes);
  // Whole keys from the caller-input stage, Enter forms already folded (a node's line).
  void receiveKeys(std::span<const uint8_t> bytes) {
    line_.insert(line_.end(), bytes.begin(), bytes.end());
  }
  // Drops the caller's bytes not read yet: the host has ended the call, so they are no one's.
  void dropLineInput() { line_.clear(); }
  bool inputWaiting() const { return !machine_.keyboard.empty() || !line_.empty(); }
  // Takes the caller's keys not read yet, as bytes: what a door program gets.
  std::vector<uint8_t> takeLineInput() {
    std::vector<uint8_t> keys(line_.begin(), line_.end());
    line_.clear();
    return keys;
  }

  // The services behind the host function table.
  uint8_t waitKey();
  uint8_t pollKey();
  bool keyFromRemote() const { return fromRemote_; }
  void editModeOn();
  void editModeOff();
  bool inEditMode() const { return editMode_; }
  std::string expandMacros(std::string_view source, size_t maxLength) const;

  // Names for the hooks in the call log.
  void setHookNames(std::map<lightbar::KeyHookFn, std::string> names) {
    hookNames_ = std::move(names);
  }
  std::string hookName(lightbar::KeyHookFn hook) const;
  bool hookNamesEmpty() const { return hookNames_.empty(); }

 private:
  BoardSettings settings_;
  Clock& clock_;
  InputDriver& input_;
  pc::Machine machine_;
  Console console_;
  HookRegistry hooks_;
  HostRecords records_;
  CallLog log_;
  std::deque<uint8_t> line_;
  EnterForms enterForms_;
  bool fromRemote_ = false;
  bool editMode_ = false;
  std::map<lightbar::KeyHookFn, std::string> hookNames_;
};

}  // namespace board
