/*
 * Lets the module reach the board through plain functions that carry no board argument.
 * FillHostTable binds a board and fills the table; each service then looks the board up through
 * B() when it is called, so it follows the current binding. Screen output and hook changes are
 * logged before they are carried out, which keeps the log in call order. Dates and times come from
 * the board's clock, not directly from the system's.
 */
#include "board/host/host_slots.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "board/board.h"
#include "board/host/bound_board.h"

namespace board {

namespace {
using lightbar::HostSlot;

// Dereferences without a test: a board must be bound before the first service call and stay bound
// until the last one.
Board& B() {
  return *BoundBoard();
}

// `text` must not be null, since a std::string is built from it.
void SlotPrint(const char* text) {
  B().log().add({"print", {std::string(text)}});
  B().console().print(text);
}
void SlotPutChar(uint8_t character) {
  B().log().add({"putchar", {static_cast<int>(character)}});
  B().console().putChar(character);
}
void SlotGotoXY(int16_t col, int16_t row) {
  B().log().add({"gotoxy", {static_cast<int>(col), static_cast<int>(row)}});
  B().console().gotoXY(col, row);
}
void SlotSetColor(uint8_t attribute) {
  B().log().add({"setcolor", {static_cast<int>(attribute)}});
  B().console().setColor(attribute);
}
uint8_t SlotWaitKey() {
  return B().waitKey();
}
uint8_t SlotPollKey() {
  return B().pollKey();
}
int16_t SlotKeyFromRemote() {
  return B().keyFromRemote() ? 1 : 0;
}
// A null hook is logged like any other, but the registry does not add it.
void SlotInstallHook(int16_t type, lightbar::KeyHookFn hook, void* context) {
  B().log().add({"hook", {std::string("install"), B().hookName(hook)}});
  B().hooks().install(type, hook, context);
}
void SlotRemoveHook(int16_t type, lightbar::KeyHookFn hook, void* context) {
  B().log().add({"hook", {std::string("remove"), B().hookName(hook)}});
  // The result is dropped: the log shows the request even when no such hook was installed.
  B().hooks().remove(type, hook, context);
}
void SlotEditModeOn() {
  B().editModeOn();
}
void SlotEditModeOff() {
  B().editModeOff();
}
uint16_t SlotValueA() {
  return B().records().caller().valueA;
}
uint16_t SlotValueB() {
  return B().records().caller().valueB;
}
void SlotReadRecordA(uint16_t number, uint8_t* buffer) {
  // The whole record is written, not just the name, so the buffer needs the full record size.
  if (buffer) B().records().readRecordA(number, buffer);
}
void SlotReadRecordB(uint16_t number, uint8_t* buffer) {
  if (buffer) B().records().readRecordB(number, buffer);
}
void SlotExpandMacros(const char* source, char* destination, int16_t maxLength) {
  // A negative length would become a huge size_t in the cast below.
  if (!destination || maxLength < 0) return;
  const std::string out = B().expandMacros(source ? source : "", static_cast<size_t>(maxLength));
  // Copies the terminating zero too, so `destination` needs one byte more than the expanded text.
  std::memcpy(destination, out.c_str(), out.size() + 1);
}
const uint8_t* SlotUserRecord() {
  return B().records().userRecord();
}
const uint8_t* SlotConfigRecord() {
  return B().records().configRecord();
}
// The pointer leads into the records' own string, so a later setMenuName can make it stale.
const char* SlotMenuName() {
  return B().records().menuName();
}
uint16_t SlotNodeNumber() {
  return B().records().caller().node;
}
// Writes three bytes in the local time zone. Months in tm count from 0, hence the 1 added; the
// year 2024 is written as 124.
void SlotDate(uint8_t* dayMonthYear) {
  const std::time_t now = static_cast<std::time_t>(B().clock().nowSeconds());
  std::tm local = {};
  localtime_r(&now, &local);
  dayMonthYear[0] = static_cast<uint8_t>(local.tm_mday);
  dayMonthYear[1] = static_cast<uint8_t>(local.tm_mon + 1);
  dayMonthYear[2] = static_cast<uint8_t>(local.tm_year);  // years from 1900
}
uint32_t SlotConnectionSpeed() {
  return B().records().caller().speed;
}
int64_t SlotTime() {
  return B().clock().nowSeconds();
}
// Unlike SlotDate, this gives the full year: tm_year 124 becomes 2024. The weekday stays as tm has
// it, with Sunday as 0.
void SlotLocalTime(int64_t time, lightbar::CalendarTime* out) {
  if (!out) return;
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm local = {};
  localtime_r(&t, &local);
  *out = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min,         local.tm_sec,     local.tm_wday};
}
void SlotInterrupt(uint8_t number, lightbar::HostRegisters* registers) {
  if (!registers) return;
  // The interrupt works on a copy, and the module sees the four results only after it returns.
  pc::Registers regs{registers->ax, registers->bx, registers->cx, registers->dx};
  B().machine().services.interrupt(number, regs);
  *registers = {regs.ax, regs.bx, regs.cx, regs.dx};
}
void SlotOs2Sleep() {
  B().machine().services.os2Sleep();
}
uint8_t* SlotFarPointer(uint16_t segment, uint16_t offset, uint32_t length) {
  auto span = B().machine().memory.span(segment, offset, length);
  // A range that is not available in full gives nullptr, not a shorter block, and so does a length
  // of zero.
  return span.size() == length && length > 0 ? span.data() : nullptr;
}
}  // namespace

void FillHostTable(Board& board, lightbar::HostFunctionTable& table) {
  // All tables share this one binding, so a table filled earlier for another board acts on this
  // one from here on.
  BindBoard(board);
  // Clears slots left from an earlier fill, so that only those set below are in use.
  table = {};
  table.set<HostSlot::Print>(SlotPrint);
  table.set<HostSlot::PutChar>(SlotPutChar);
  table.set<HostSlot::GotoXY>(SlotGotoXY);
  table.set<HostSlot::SetColor>(SlotSetColor);
  table.set<HostSlot::WaitKey>(SlotWaitKey);
  table.set<HostSlot::PollKey>(SlotPollKey);
  table.set<HostSlot::KeyFromRemote>(SlotKeyFromRemote);
  table.set<HostSlot::InstallHook>(SlotInstallHook);
  table.set<HostSlot::RemoveHook>(SlotRemoveHook);
  table.set<HostSlot::EditModeOn>(SlotEditModeOn);
  table.set<HostSlot::EditModeOff>(SlotEditModeOff);
  table.set<HostSlot::ValueA>(SlotValueA);
  table.set<HostSlot::ValueB>(SlotValueB);
  table.set<HostSlot::ReadRecordA>(SlotReadRecordA);
  table.set<HostSlot::ReadRecordB>(SlotReadRecordB);
  table.set<HostSlot::ExpandMacros>(SlotExpandMacros);
  table.set<HostSlot::UserRecord>(SlotUserRecord);
  table.set<HostSlot::ConfigRecord>(SlotConfigRecord);
  table.set<HostSlot::CurrentMenuName>(SlotMenuName);
  table.set<HostSlot::NodeNumber>(SlotNodeNumber);
  table.set<HostSlot::Date>(SlotDate);
  table.set<HostSlot::ConnectionSpeed>(SlotConnectionSpeed);
  table.set<HostSlot::Time>(SlotTime);
  table.set<HostSlot::LocalTime>(SlotLocalTime);
  table.set<HostSlot::Interrupt>(SlotInterrupt);
  table.set<HostSlot::Os2Sleep>(SlotOs2Sleep);
  table.set<HostSlot::FarPointer>(SlotFarPointer);
}

}  // namespace board
