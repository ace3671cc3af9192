/*
 * Passes the module's requests on to the functions the host has put in gHostTable. A wrapper looks
 * its slot up afresh on each call and tests it before use, so a host may leave services out. With
 * an empty slot an action does nothing and a query gives a default, which the caller cannot tell
 * from a real answer of the same value.
 */
#include "module/host/host.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace lightbar {

HostFunctionTable gHostTable;

HostFunctionTable& HostTable() {
  return gHostTable;
}

namespace {
template <HostSlot S>
typename SlotType<S>::Fn Slot() {
  return HostTable().get<S>();
}
}  // namespace

void HostPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first vsnprintf uses up its argument list, so measuring works on a copy and args stays
  // fresh for the second.
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A negative length is a formatting error; then, as for an empty text, the host is not called.
  if (length > 0) {
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    if (auto fn = Slot<HostSlot::Print>()) fn(text.data());
  }
  va_end(args);
}

void HostPutChar(uint8_t character) {
  if (auto fn = Slot<HostSlot::PutChar>()) fn(character);
}

void HostGotoXY(int col, int row) {
  if (auto fn = Slot<HostSlot::GotoXY>()) fn(static_cast<int16_t>(col), static_cast<int16_t>(row));
}

void HostSetColor(uint8_t attribute) {
  if (auto fn = Slot<HostSlot::SetColor>()) fn(attribute);
}

uint8_t HostWaitKey() {
  auto fn = Slot<HostSlot::WaitKey>();
  return fn ? fn() : 0;
}

uint8_t HostPollKey() {
  auto fn = Slot<HostSlot::PollKey>();
  return fn ? fn() : 0;
}

bool HostKeyFromRemote() {
  auto fn = Slot<HostSlot::KeyFromRemote>();
  return fn ? fn() != 0 : false;
}

void HostInstallHook(int16_t type, KeyHookFn hook, void* context) {
  if (auto fn = Slot<HostSlot::InstallHook>()) fn(type, hook, context);
}

void HostRemoveHook(int16_t type, KeyHookFn hook, void* context) {
  if (auto fn = Slot<HostSlot::RemoveHook>()) fn(type, hook, context);
}

void HostEditModeOn() {
  if (auto fn = Slot<HostSlot::EditModeOn>()) fn();
}

void HostEditModeOff() {
  if (auto fn = Slot<HostSlot::EditModeOff>()) fn();
}

uint16_t HostValueA() {
  auto fn = Slot<HostSlot::ValueA>();
  return fn ? fn() : 0;
}

uint16_t HostValueB() {
  auto fn = Slot<HostSlot::ValueB>();
  return fn ? fn() : 0;
}

void HostReadRecordA(uint16_t number, std::span<uint8_t, kRecordASize> buffer) {
  if (auto fn = Slot<HostSlot::ReadRecordA>()) fn(number, buffer.data());
}

void HostReadRecordB(uint16_t number, std::span<uint8_t, kRecordBSize> buffer) {
  if (auto fn = Slot<HostSlot::ReadRecordB>()) fn(number, buffer.data());
}

std::string HostExpandMacros(std::string_view source, int16_t maxLength) {
  // A string_view need not end in a zero byte, but c_str() below must give the host one.
  const std::string input(source);
  if (maxLength < 0) maxLength = 0;
  std::vector<char> output(static_cast<size_t>(maxLength) + 1, '\0');
  if (auto fn = Slot<HostSlot::ExpandMacros>()) {
    fn(input.c_str(), output.data(), maxLength);
  } else {
    // Without the service the source passes unexpanded, cut to the limit: "abcdef" with a limit of
    // 4 gives "abcd".
    input.copy(output.data(), static_cast<size_t>(maxLength));
  }
  // Ends the text inside the buffer even when the host has written all maxLength + 1 bytes.
  output.back() = '\0';
  return std::string(output.data());
}

int64_t HostTime() {
  auto fn = Slot<HostSlot::Time>();
  return fn ? fn() : 0;
}

CalendarTime HostLocalTime(int64_t time) {
  CalendarTime out;
  if (auto fn = Slot<HostSlot::LocalTime>()) fn(time, &out);
  return out;
}

HostRegisters HostInterrupt(uint8_t number, HostRegisters registers) {
  // The registers are a copy; with an empty slot the caller gets its own input back.
  if (auto fn = Slot<HostSlot::Interrupt>()) fn(number, &registers);
  return registers;
}

void HostOs2Sleep() {
  if (auto fn = Slot<HostSlot::Os2Sleep>()) fn();
}

uint8_t* HostFarPointer(uint16_t segment, uint16_t offset, uint32_t length) {
  auto fn = Slot<HostSlot::FarPointer>();
  return fn ? fn(segment, offset, length) : nullptr;
}

}  // namespace lightbar
