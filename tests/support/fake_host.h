// A recording fake host for unit tests of the module's code: it fills the module's host function
// table, records every output call, draws the output on its own PC's screen, and answers key
// reads from scripted bytes.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "board/call_log.h"
#include "board/host/hook_registry.h"
#include "board/host_console/console.h"
#include "module/contract/slots.h"
#include "module/host/host_data.h"
#include "module/screen/local_screen.h"
#include "pc/machine.h"

namespace test {

// Thrown out of HostWaitKey when the script has no byte left, ending the call under test.
struct OutOfKeys {};

class FakeHost {
 public:
  explicit FakeHost(int cols = 80, int rows = 25,
                    pc::Environment environment = pc::Environment::Default());
  ~FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  static FakeHost& Current();

  // The LocalScreen locations as the module's start-up sets them.
  static lightbar::LocalScreen Screen();

  // Host data.
  void setUser(size_t offset, uint32_t value, int width);
  void setMenuDirectory(const std::string& directory);
  std::array<uint8_t, lightbar::kUserRecordSize> user = {};
  std::array<uint8_t, lightbar::kConfigRecordSize> config = {};
  std::string menuName = "MAIN";
  uint16_t node = 1;
  lightbar::HostDateValue date = {1, 1, 126};
  uint32_t speed = 0;
  uint16_t valueA = 0;
  uint16_t valueB = 0;
  std::map<uint16_t, std::string> namesA;
  std::map<uint16_t, std::string> namesB;
  // Default: the source cut to the limit, no macros.
  std::function<std::string(const std::string&, int)> expandMacros;

  // Keys. HostWaitKey takes from waitKeys (onWaitKey runs first, with WaitingInHost as the
  // module set it); HostPollKey from pollKeys, 0 when empty (onPoll runs first).
  std::deque<uint8_t> waitKeys;
  std::deque<uint8_t> pollKeys;
  bool remote = false;  // what HostKeyFromRemote answers
  std::function<void()> onWaitKey;
  std::function<void()> onPoll;
  int waitCalls = 0;
  int pollCalls = 0;

  // Clock: seconds; every time-slice release moves it one tick of 55 ms.
  int64_t timeMs = 1'700'000'000'000;
  std::function<void()> onRelease;

  // Output and hooks.
  pc::Machine machine;
  board::CallLog log;
  board::HookRegistry hooks;
  bool editMode = false;
  std::vector<uint8_t> line;  // the bytes the caller's terminal received

  // Writes text into video memory, as the host's menu display left it.
  void writeScreen(int col, int row, const std::string& text, uint8_t attribute = 0x07);
  std::string rowText(int row) const;
  std::string rowAttrs(int row) const;
  // Presses an extended key of the local keyboard: offered to the installed hooks.
  bool pressExtended(uint16_t key) { return hooks.offer(key); }

  board::Console& console() { return console_; }

 private:
  class Line : public board::LineSink {
   public:
    explicit Line(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    void send(std::span<const uint8_t> bytes) override {
      bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }

   private:
    std::vector<uint8_t>& bytes_;
  };
  Line sink_{line};
  board::Console console_;
};

}  // namespace test
