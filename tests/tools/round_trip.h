// A file read back through `show --json` and written again with `make`.
#pragma once

#include <string>

namespace test {

// The bytes `lightbar TOOL make` writes from what `lightbar TOOL show --json` printed for
// `bytes`; `tool` is "glm" or "menu". Fails the current test when either step fails.
std::string ShowThenMake(const std::string& tool, const std::string& bytes,
                         const std::string& name);

}  // namespace test
