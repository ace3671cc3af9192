/*
 * Ties the module to the host through PexModuleHeader, which carries the addresses of the entry
 * and of the start-up and exit routines. ModuleEntry sets the jump point and then runs
 * MainOperation, which either goes on to the start-up sequence or jumps back. Both ways end in the
 * same return of 0.
 */
#include "module/frame/entry.h"

#include <unistd.h>

#include <csetjmp>
#include <cstring>

#include "module/frame/call_state.h"
#include "module/host/host.h"
#include "module/host/host_data.h"

namespace lightbar {
namespace {

// The module registers no start-up and no exit procedures.
using Procedure = void (*)();
constexpr Procedure kStartupProcedures[] = {nullptr};
constexpr Procedure kExitProcedures[] = {nullptr};

void RunProcedures(const Procedure* table) {
  for (; *table; ++table) (*table)();
}
void StartupRoutine() {
  RunProcedures(kStartupProcedures);
}
void ExitRoutine() {
  RunProcedures(kExitProcedures);
}

std::jmp_buf entryContext;

}  // namespace

[[noreturn]] void EarlyReturn() {
  // longjmp runs no destructors, and the jump is valid only while the ModuleEntry call that filled
  // entryContext is still active.
  std::longjmp(entryContext, 1);
}

void MainOperation(int argc, const char* const* argv) {
  // One of the three bits of 0x6002 is enough; the zero record used when the host gives none has
  // no bit set and returns here.
  if ((HostUserRecord().settingsFlags() & kCapabilityBits) == 0) EarlyReturn();
  RunStartup(argc, argv);
}

}  // namespace lightbar

extern "C" {

// Started by itself rather than by a host: print the DOS text up to its '$' and fail.
__attribute__((force_align_arg_pointer, noreturn, visibility("default"))) void PexDosEntry() {
  const char* text = PexModuleHeader.dosText;
  // The '$' at index 19 makes the length 19; without a '$' nothing is printed.
  const void* end = std::memchr(text, '$', sizeof PexModuleHeader.dosText);
  const auto length = end ? static_cast<size_t>(static_cast<const char*>(end) - text) : 0;
  ssize_t written = write(STDOUT_FILENO, text, length);
  (void)written;
  _exit(1);
}

int16_t ModuleEntry(int16_t argc, const char* const* argv) {
  PexModuleHeader.savedStackPointer = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (setjmp(lightbar::entryContext) == 0) lightbar::MainOperation(argc, argv);
  return 0;
}

lightbar::ModuleHeader PexModuleHeader = {
    .exitRoutine = lightbar::ExitRoutine,
    .startupRoutine = lightbar::StartupRoutine,
    .mark = {'P', 'B'},
    .entry = ModuleEntry,
    .hostTable = &lightbar::gHostTable,
    .value2 = lightbar::kHeaderValue,
    .dataSegment = 0,
    .version = lightbar::kInterfaceVersion,
    .dosEntry = PexDosEntry,
    .dosText = {'P', 'r', 'o', 'B', 'o', 'a', 'r', 'd',  ' ',  'S',
                'D', 'K', ' ', '2', '.', '1', '0', '\r', '\n', '$'},
    .endMark = lightbar::kHeaderEndMark,
    .filler = 0,
    .savedStackPointer = 0,
};

}  // extern "C"
