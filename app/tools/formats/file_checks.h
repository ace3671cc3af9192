// Refusals of files that cannot be what a command reads: a screen given as a menu file, a
// highlight file larger than the module holds. Odd tails that the formats allow are warnings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace app::tools {

// Why these bytes look like an ANSI screen (a SAUCE record at the end, an escape sequence in the
// first `start` bytes), or an empty text. A menu file's prompt (from byte 4) may hold escape
// sequences of its own, so a menu file is looked at only before it.
std::string ScreenFileSign(const std::vector<uint8_t>& bytes, size_t start = 16);

// Throws Failure naming `path` when the bytes cannot be a menu file; returns the warnings.
std::vector<std::string> CheckMenuFileBytes(const std::vector<uint8_t>& bytes,
                                            const std::string& path);
// The same for a highlight file.
std::vector<std::string> CheckGlmFileBytes(const std::vector<uint8_t>& bytes,
                                           const std::string& path);

}  // namespace app::tools

namespace app::tools {

// Reads the file, refuses it as above, and prints each warning on standard error as
// "lightbar COMMAND: warning: PATH: ...". `kind` is "menu" or "glm".
std::vector<uint8_t> ReadCheckedFile(const std::string& path, const std::string& kind,
                                     const std::string& command);

}  // namespace app::tools
