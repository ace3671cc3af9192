#include "telnet/xterm_emulator.h"

#include "support/needed_programs.h"
#include "support/npm_packages.h"

namespace test {

namespace {

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

}  // namespace

ProgramResult CompareOnTheEmulator(const std::string& stream, const nlohmann::json& local) {
  TempDir work;
  const nlohmann::json input = {
      {"stream", Hex(stream)}, {"screen", local["screen"]}, {"cursor", local["cursor"]}};
  work.write("case.json", input.dump());
  return RunProgram(FindProgram("node"),
                    {NodeScriptFolder("xterm") + "/screen_check.js", work.file("case.json")});
}

}  // namespace test
