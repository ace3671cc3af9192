// Typed wrappers for the host's operations and data. Everything the module asks of the host goes
// through the function table that the host filled when it loaded the module; an empty slot
// answers as a host without that service would (nothing shown, no key, zero).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "module/contract/slots.h"

namespace lightbar {

// The module's copy of the table, filled by the host (or by a test's fake host).
extern HostFunctionTable gHostTable;
HostFunctionTable& HostTable();

// Output.
void HostPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void HostPutChar(uint8_t character);
void HostGotoXY(int col, int row);
void HostSetColor(uint8_t attribute);

// Key input and hooks.
uint8_t HostWaitKey();
uint8_t HostPollKey();
bool HostKeyFromRemote();
void HostInstallHook(int16_t type, KeyHookFn hook, void* context);
void HostRemoveHook(int16_t type, KeyHookFn hook, void* context);

void HostEditModeOn();
void HostEditModeOff();

uint16_t HostValueA();
uint16_t HostValueB();
void HostReadRecordA(uint16_t number, std::span<uint8_t, kRecordASize> buffer);
void HostReadRecordB(uint16_t number, std::span<uint8_t, kRecordBSize> buffer);
// The source with the host's macros expanded, at most `maxLength` characters.
std::string HostExpandMacros(std::string_view source, int16_t maxLength = kMacroLimit);

// Clock.
int64_t HostTime();
CalendarTime HostLocalTime(int64_t time);

// The PC.
HostRegisters HostInterrupt(uint8_t number, HostRegisters registers);
void HostOs2Sleep();
uint8_t* HostFarPointer(uint16_t segment, uint16_t offset, uint32_t length);

}  // namespace lightbar
