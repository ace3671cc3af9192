// The module's entry and its early return to the host.
#pragma once

#include <cstdint>

#include "module/contract/module_header.h"

extern "C" {
__attribute__((visibility("default"))) extern lightbar::ModuleHeader PexModuleHeader;
__attribute__((visibility("default"))) int16_t ModuleEntry(int16_t argc, const char* const* argv);
}

namespace lightbar {

// Back to the host from any depth, as the entry returns; only before anything is allocated.
[[noreturn]] void EarlyReturn();
// The capability test, then the start-up sequence.
void MainOperation(int argc, const char* const* argv);
// The start-up sequence of one call, ending in the lightbar loop.
void RunStartup(int argc, const char* const* argv);

}  // namespace lightbar
