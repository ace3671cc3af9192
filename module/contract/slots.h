// The host function table: 256 slots that the host fills when it loads the module. The slot
// numbers are this project's own; each slot's function type is fixed here, once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lightbar {

using KeyHookFn = int16_t (*)(uint16_t key);  // 1: key taken, 0: the host handles it

inline constexpr int16_t kKeyHookType = 6;

// Registers given to and returned by an interrupt service.
struct HostRegisters {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

// Local calendar time, as the C library's broken-down time gives it.
struct CalendarTime {
  int year = 0;     // e.g. 2026
  int month = 0;    // 1..12
  int day = 0;      // 1..31
  int hour = 0;     // 0..23
  int minute = 0;   // 0..59
  int second = 0;   // 0..59
  int weekday = 0;  // Sunday = 0
};

enum class HostSlot : uint8_t {
  // Output to the caller, shown on the local screen too.
  Print = 1,  // finished text; "\n" is a line end
  PutChar = 2,
  GotoXY = 3,
  SetColor = 4,
  // Key input.
  WaitKey = 8,
  PollKey = 9,
  KeyFromRemote = 10,
  InstallHook = 11,
  RemoveHook = 12,
  // The edit-mode bracket.
  EditModeOn = 16,
  EditModeOff = 17,
  // Values, records and macros for text codes and access tests.
  ValueA = 20,
  ValueB = 21,
  ReadRecordA = 22,
  ReadRecordB = 23,
  ExpandMacros = 24,
  // Host data.
  UserRecord = 32,
  ConfigRecord = 33,
  CurrentMenuName = 34,
  NodeNumber = 35,
  Date = 36,
  ConnectionSpeed = 37,
  // Clock.
  Time = 48,
  LocalTime = 49,
  // The PC: interrupt services, the OS/2 sleep call, far addresses.
  Interrupt = 64,
  Os2Sleep = 65,
  FarPointer = 66,
};

template <HostSlot S>
struct SlotType;
#define LIGHTBAR_SLOT(slot, type)   \
  template <>                       \
  struct SlotType<HostSlot::slot> { \
    using Fn = type;                \
  }
LIGHTBAR_SLOT(Print, void (*)(const char* text));
LIGHTBAR_SLOT(PutChar, void (*)(uint8_t character));
LIGHTBAR_SLOT(GotoXY, void (*)(int16_t col, int16_t row));
LIGHTBAR_SLOT(SetColor, void (*)(uint8_t attribute));
LIGHTBAR_SLOT(WaitKey, uint8_t (*)());
LIGHTBAR_SLOT(PollKey, uint8_t (*)());
LIGHTBAR_SLOT(KeyFromRemote, int16_t (*)());
LIGHTBAR_SLOT(InstallHook, void (*)(int16_t type, KeyHookFn hook, void* context));
LIGHTBAR_SLOT(RemoveHook, void (*)(int16_t type, KeyHookFn hook, void* context));
LIGHTBAR_SLOT(EditModeOn, void (*)());
LIGHTBAR_SLOT(EditModeOff, void (*)());
LIGHTBAR_SLOT(ValueA, uint16_t (*)());
LIGHTBAR_SLOT(ValueB, uint16_t (*)());
LIGHTBAR_SLOT(ReadRecordA, void (*)(uint16_t number, uint8_t* buffer));  // 266 bytes
LIGHTBAR_SLOT(ReadRecordB, void (*)(uint16_t number, uint8_t* buffer));  // 504 bytes
LIGHTBAR_SLOT(ExpandMacros, void (*)(const char* source, char* destination, int16_t maxLength));
LIGHTBAR_SLOT(UserRecord, const uint8_t* (*)());    // kUserRecordSize bytes
LIGHTBAR_SLOT(ConfigRecord, const uint8_t* (*)());  // kConfigRecordSize bytes
LIGHTBAR_SLOT(CurrentMenuName, const char* (*)());
LIGHTBAR_SLOT(NodeNumber, uint16_t (*)());
LIGHTBAR_SLOT(Date, void (*)(uint8_t* dayMonthYear));
LIGHTBAR_SLOT(ConnectionSpeed, uint32_t (*)());
LIGHTBAR_SLOT(Time, int64_t (*)());  // calendar time in seconds
LIGHTBAR_SLOT(LocalTime, void (*)(int64_t time, CalendarTime* out));
LIGHTBAR_SLOT(Interrupt, void (*)(uint8_t number, HostRegisters* registers));
LIGHTBAR_SLOT(Os2Sleep, void (*)());
// `length` bytes at segment:offset, or null when they are not all inside the PC's memory.
LIGHTBAR_SLOT(FarPointer, uint8_t* (*)(uint16_t segment, uint16_t offset, uint32_t length));
#undef LIGHTBAR_SLOT

using AnySlotFn = void (*)();

struct HostFunctionTable {
  std::array<AnySlotFn, 256> slots = {};

  template <HostSlot S>
  void set(typename SlotType<S>::Fn fn) {
    slots[static_cast<uint8_t>(S)] = reinterpret_cast<AnySlotFn>(fn);
  }
  template <HostSlot S>
  typename SlotType<S>::Fn get() const {
    return reinterpret_cast<typename SlotType<S>::Fn>(slots[static_cast<uint8_t>(S)]);
  }
};

// Host record sizes, as this host lays them out.
inline constexpr size_t kUserRecordSize = 0x400;
inline constexpr size_t kConfigRecordSize = 0x200;
inline constexpr size_t kRecordASize = 266;
inline constexpr size_t kRecordBSize = 504;
inline constexpr int16_t kMacroLimit = 250;

}  // namespace lightbar
