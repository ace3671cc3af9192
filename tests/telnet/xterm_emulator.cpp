/*
 * Passes a terminal byte stream and the expected screen and cursor to a Node script as one JSON
 * file, returning that run's result.
 */
#include "telnet/xterm_emulator.h"

#include "support/hex.h"
#include "support/needed_programs.h"
#include "support/npm_packages.h"

namespace test {

ProgramResult CompareOnTheEmulator(const std::string& stream, const nlohmann::json& local) {
  TempDir work;
  // Hex because dump() throws on strings that aren't UTF-8; `local` must have both keys, as const
  // operator[] doesn't check.
  const nlohmann::json input = {
      {"stream", Hex(stream)}, {"screen", local["screen"]}, {"cursor", local["cursor"]}};
  work.write("case.json", input.dump());
  return RunProgram(FindProgram("node"),
                    {NodeScriptFolder("xterm") + "/screen_check.js", work.file("case.json")});
}

}  // namespace test
