#include "module/input/multitasker.h"

#include <cstdint>

#include "module/host/host.h"

namespace lightbar {

namespace {

constexpr uint8_t kMultiplex = 0x2F;
constexpr uint8_t kDos = 0x21;
constexpr uint8_t kSystem = 0x15;

Multitasker storedKind = Multitasker::None;

uint8_t Low(uint16_t value) {
  return static_cast<uint8_t>(value & 0xFF);
}
uint8_t High(uint16_t value) {
  return static_cast<uint8_t>(value >> 8);
}

uint16_t Call(uint8_t number, uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
  HostRegisters registers;
  registers.ax = ax;
  registers.cx = cx;
  registers.dx = dx;
  return HostInterrupt(number, registers).ax;
}

// Windows enhanced-mode installation check: AL is the major version, 3 or later.
bool WindowsAnswers() {
  const uint8_t al = Low(Call(kMultiplex, 0x1600));
  return al != 0x00 && al != 0x80 && al != 0x01 && al != 0xFF && al >= 3;
}

// OS/2 reports DOS major version 20 (2.x) or more; 20.10 and later have the sleep call.
bool Os2Answers() {
  const uint16_t version = Call(kDos, 0x3000);
  return Low(version) == 20 && High(version) < 10;
}

bool Os2VdmAnswers() {
  const uint16_t version = Call(kDos, 0x3000);
  return Low(version) > 20 || (Low(version) == 20 && High(version) >= 10);
}

// DESQview answers the set-date call with the impossible date "DESQ"; DOS refuses with FFh.
bool DesqViewAnswers() {
  return Low(Call(kDos, 0x2B01, 0x4445, 0x5351)) != 0xFF;
}

const char* ShortName(Multitasker kind) {
  switch (kind) {
    case Multitasker::Windows:
      return "Win3";
    case Multitasker::Os2:
    case Multitasker::Os2Vdm:
      return "OS/2";
    case Multitasker::DesqView:
      return "DV";
    case Multitasker::None:
      break;
  }
  return "";
}

}  // namespace

const char* DetectMultitasker() {
  struct Probe {
    Multitasker kind;
    bool (*answers)();
  };
  static constexpr Probe kProbes[] = {
      {Multitasker::Windows, WindowsAnswers},
      {Multitasker::Os2, Os2Answers},
      {Multitasker::Os2Vdm, Os2VdmAnswers},
      {Multitasker::DesqView, DesqViewAnswers},
  };
  for (const Probe& probe : kProbes)
    if (storedKind == Multitasker::None && probe.answers()) storedKind = probe.kind;
  return ShortName(storedKind);
}

void ReleaseTimeSlice() {
  switch (storedKind) {
    case Multitasker::Windows:
    case Multitasker::Os2:
      Call(kMultiplex, 0x1680);  // release the virtual machine's time slice
      break;
    case Multitasker::Os2Vdm:
      HostOs2Sleep();
      break;
    case Multitasker::DesqView:
      Call(kSystem, 0x101A);  // onto DESQview's stack
      Call(kSystem, 0x1000);  // give up the time slice
      Call(kSystem, 0x1025);  // back onto ours
      break;
    case Multitasker::None:
      break;
  }
}

Multitasker StoredMultitasker() {
  return storedKind;
}

void ResetMultitasker() {
  storedKind = Multitasker::None;
}

}  // namespace lightbar
