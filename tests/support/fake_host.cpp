/*
 * Puts a scripted host behind the module's function table, so that module code can run in a unit
 * test. Constructing a FakeHost makes it the current one and fills the table with functions that
 * reach it through F(). Printing, cursor and colour calls are logged and then passed to the
 * console, key reads try the machine's keyboard before the scripted bytes, and data calls read
 * fields the test can change between calls. Destroying a host empties the table, so keep one alive
 * at a time.
 */
#include "support/fake_host.h"

#include <cstring>
#include <ctime>

#include "module/contract/bytes.h"
#include "module/host/host.h"
#include "support/screen_text.h"

namespace test {

namespace {
// The table's functions capture nothing and find their host here. F() does not test for null: the
// table may be called only while a host is alive.
FakeHost* current = nullptr;
using lightbar::HostSlot;

FakeHost& F() {
  return *current;
}

void FillTable(lightbar::HostFunctionTable& t) {
  t = {};
  t.set<HostSlot::Print>([](const char* text) {
    F().log.add({"print", {std::string(text)}});
    F().console().print(text);
  });
  t.set<HostSlot::PutChar>([](uint8_t c) {
    F().log.add({"putchar", {static_cast<int>(c)}});
    F().console().putChar(c);
  });
  t.set<HostSlot::GotoXY>([](int16_t col, int16_t row) {
    F().log.add({"gotoxy", {static_cast<int>(col), static_cast<int>(row)}});
    F().console().gotoXY(col, row);
  });
  t.set<HostSlot::SetColor>([](uint8_t a) {
    F().log.add({"setcolor", {static_cast<int>(a)}});
    F().console().setColor(a);
  });
  // The hook runs before the keyboard and the queue are looked at, so it can supply the very key
  // this call returns. With nothing left the call throws, because a real wait would never end.
  t.set<HostSlot::WaitKey>([]() -> uint8_t {
    ++F().waitCalls;
    F().console().flush();
    if (F().onWaitKey) F().onWaitKey();
    if (auto key = F().machine.keyboard.read()) return key->character;
    if (F().waitKeys.empty()) throw OutOfKeys{};
    const uint8_t c = F().waitKeys.front();
    F().waitKeys.pop_front();
    return c;
  });
  // Unlike WaitKey, this neither flushes the console nor throws: an empty script answers 0, for no
  // key.
  t.set<HostSlot::PollKey>([]() -> uint8_t {
    ++F().pollCalls;
    if (F().onPoll) F().onPoll();
    if (auto key = F().machine.keyboard.read()) return key->character;
    if (F().pollKeys.empty()) return 0;
    const uint8_t c = F().pollKeys.front();
    F().pollKeys.pop_front();
    return c;
  });
  t.set<HostSlot::KeyFromRemote>([]() -> int16_t { return F().remote ? 1 : 0; });
  t.set<HostSlot::InstallHook>([](int16_t type, lightbar::KeyHookFn hook, void* context) {
    F().log.add({"hook", {std::string("install")}});
    F().hooks.install(type, hook, context);
  });
  t.set<HostSlot::RemoveHook>([](int16_t type, lightbar::KeyHookFn hook, void* context) {
    F().log.add({"hook", {std::string("remove")}});
    F().hooks.remove(type, hook, context);
  });
  t.set<HostSlot::EditModeOn>([] {
    F().editMode = true;
    F().log.add({"editmode", {std::string("on")}});
  });
  t.set<HostSlot::EditModeOff>([] {
    F().editMode = false;
    F().log.add({"editmode", {std::string("off")}});
  });
  t.set<HostSlot::ValueA>([]() -> uint16_t { return F().valueA; });
  t.set<HostSlot::ValueB>([]() -> uint16_t { return F().valueB; });
  t.set<HostSlot::ReadRecordA>([](uint16_t number, uint8_t* buffer) {
    std::memset(buffer, 0, lightbar::kRecordASize);
    // Looking with count() first keeps operator[] from adding an entry for an unknown number,
    // which reads as an empty name.
    const std::string name = F().namesA.count(number) ? F().namesA[number] : "";
    std::memcpy(buffer, name.c_str(), std::min<size_t>(name.size() + 1, 80));
  });
  t.set<HostSlot::ReadRecordB>([](uint16_t number, uint8_t* buffer) {
    std::memset(buffer, 0, lightbar::kRecordBSize);
    const std::string name = F().namesB.count(number) ? F().namesB[number] : "";
    // In this record the name starts at byte 4, in record A at byte 0.
    std::memcpy(buffer + 4, name.c_str(), std::min<size_t>(name.size() + 1, 80));
  });
  t.set<HostSlot::ExpandMacros>([](const char* source, char* destination, int16_t maxLength) {
    std::string out = F().expandMacros ? F().expandMacros(source, maxLength) : std::string(source);
    // The destination needs room for maxLength + 1 bytes, and maxLength must not be negative. With
    // a limit of 4, "abcdef" becomes "abcd" and a zero, 5 bytes in all.
    if (out.size() > static_cast<size_t>(maxLength)) out.resize(static_cast<size_t>(maxLength));
    std::memcpy(destination, out.c_str(), out.size() + 1);
  });
  // Hands out the host's own array, so a later setUser() shows through a pointer the module
  // already holds.
  t.set<HostSlot::UserRecord>([]() -> const uint8_t* { return F().user.data(); });
  t.set<HostSlot::ConfigRecord>([]() -> const uint8_t* { return F().config.data(); });
  t.set<HostSlot::CurrentMenuName>([]() -> const char* { return F().menuName.c_str(); });
  t.set<HostSlot::NodeNumber>([]() -> uint16_t { return F().node; });
  t.set<HostSlot::Date>([](uint8_t* out) {
    out[0] = F().date.day;
    out[1] = F().date.month;
    out[2] = F().date.year;
  });
  t.set<HostSlot::ConnectionSpeed>([]() -> uint32_t { return F().speed; });
  // Whole seconds, rounded down. From the default start, 18 releases of 55 ms add 990 ms and leave
  // the second as it is; the 19th makes 1045 ms and moves it on.
  t.set<HostSlot::Time>([]() -> int64_t { return F().timeMs / 1000; });
  t.set<HostSlot::LocalTime>([](int64_t time, lightbar::CalendarTime* out) {
    const std::time_t tt = static_cast<std::time_t>(time);
    std::tm local = {};
    localtime_r(&tt, &local);
    *out = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
            local.tm_min,         local.tm_sec,     local.tm_wday};
  });
  t.set<HostSlot::Interrupt>([](uint8_t number, lightbar::HostRegisters* r) {
    pc::Registers regs{r->ax, r->bx, r->cx, r->dx};
    F().machine.services.interrupt(number, regs);
    *r = {regs.ax, regs.bx, regs.cx, regs.dx};
  });
  t.set<HostSlot::Os2Sleep>([] { F().machine.services.os2Sleep(); });
  t.set<HostSlot::FarPointer>([](uint16_t segment, uint16_t offset, uint32_t length) -> uint8_t* {
    auto span = F().machine.memory.span(segment, offset, length);
    // A range that memory covers only in part gives null, not a shorter piece, and so does a
    // length of 0.
    return span.size() == length && length > 0 ? span.data() : nullptr;
  });
}
}  // namespace

// The console is built on the screen and the sink, so the class must declare machine and sink_
// before console_.
FakeHost::FakeHost(int cols, int rows, pc::Environment environment)
    : machine(std::move(environment), cols, rows), console_(machine.screen, sink_) {
  current = this;
  FillTable(lightbar::HostTable());
  log.enable(true);
  setUser(lightbar::user_record::kSettingsFlags, 0x2000, 4);
  setUser(lightbar::user_record::kLevel, 100, 2);
  setMenuDirectory("/nonexistent/");
  machine.services.onRelease([this](pc::ReleaseCall) {
    // The clock moves before the test's hook runs, so the hook sees the new time.
    timeMs += 55;
    if (onRelease) onRelease();
  });
}

FakeHost::~FakeHost() {
  lightbar::HostTable() = {};
  if (current == this) current = nullptr;
}

FakeHost& FakeHost::Current() {
  return *current;
}

lightbar::LocalScreen FakeHost::Screen() {
  return {{0x40, 0x4A}, {0x40, 0x62}, {0x40, 0x50}, {0xB800, 0}, {0x40, 0x84}};
}

// Writes the lowest byte first: 0x2000 with width 4 is stored as 00 20 00 00. The width must not
// pass 4, the size of the value.
void FakeHost::setUser(size_t offset, uint32_t value, int width) {
  for (int i = 0; i < width; ++i)
    user[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

void FakeHost::setMenuDirectory(const std::string& directory) {
  // Clearing the field first leaves no tail of a longer earlier name, and copying at most size - 1
  // bytes keeps a zero at the end.
  std::memset(config.data() + lightbar::config_record::kMenuDirectory, 0,
              lightbar::config_record::kMenuDirectorySize);
  std::memcpy(config.data() + lightbar::config_record::kMenuDirectory, directory.c_str(),
              std::min(directory.size(), lightbar::config_record::kMenuDirectorySize - 1));
}

void FakeHost::writeScreen(int col, int row, const std::string& text, uint8_t attribute) {
  // A cell holds the attribute in its high byte and the character in its low one: 'A' in 0x07 is
  // 0x0741. The cast to uint8_t stops characters above 127 from being sign-extended over the
  // attribute.
  for (size_t i = 0; i < text.size(); ++i)
    machine.screen.setCell(col + static_cast<int>(i), row,
                           static_cast<uint16_t>((attribute << 8) | static_cast<uint8_t>(text[i])));
}

std::string FakeHost::rowText(int row) const {
  return RowText(machine.screen, row);
}

std::string FakeHost::rowAttrs(int row) const {
  return RowAttrs(machine.screen, row);
}

}  // namespace test
