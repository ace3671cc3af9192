// The module header through which a host finds the module's entry and its host function table.
// Laid out in the platform's own form: native pointers in place of 4-byte far addresses.
#pragma once

#include <cstdint>

#include "module/contract/slots.h"

namespace lightbar {

inline constexpr char kModuleMark[2] = {'P', 'B'};
inline constexpr uint16_t kHeaderValue = 2;
inline constexpr uint16_t kInterfaceVersion = 210;  // host interface 2.10
inline constexpr uint8_t kHeaderEndMark = 0x1A;
inline constexpr char kHeaderSymbol[] = "PexModuleHeader";

using ModuleEntryFn = int16_t (*)(int16_t argc, const char* const* argv);

struct ModuleHeader {
  void (*exitRoutine)();     // runs the table of exit procedures
  void (*startupRoutine)();  // runs the table of start-up procedures
  char mark[2];              // "PB"
  ModuleEntryFn entry;
  HostFunctionTable* hostTable;
  uint16_t value2;
  uint16_t dataSegment;
  uint16_t version;
  void (*dosEntry)();  // what runs when the file is started by itself
  char dosText[20];    // "ProBoard SDK 2.10\r\n$"
  uint8_t endMark;
  uint8_t filler;
  uintptr_t savedStackPointer;  // set by the entry
};

}  // namespace lightbar
