// What a node learns of the caller's terminal at connect, before anything is drawn: the cursor
// keys are reset to their normal form, and the probe asks for what neither the settings nor the
// transport tell: the encoding (where it is `auto`), the window size (where the client did not
// report it).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "board/caller_line/terminal_probe.h"
#include "board/caller_line/transport.h"

namespace board {

enum class EncodingChoice { Auto, Cp437, Utf8 };

struct TerminalSetup {
  Encoding encoding = Encoding::Cp437;
  std::optional<WindowSize> window;  // from the transport, else from the probe
  std::vector<uint8_t> early;        // the caller's bytes that came meanwhile, as received
  int lateReports = 0;               // the probe's reports that may still come
};

// How the window is known before the probe.
enum class WindowSource {
  Line,   // the transport's report (a telnet client's NAWS): the probe asks only without one
  Fixed,  // the sysop's (or the drop file's): never asked
  Guess,  // the transport's is the board's fixed pty size: asked, and the caller's answer wins
};

// Sends ESC [ ? 1 l (cursor keys as ESC [ A..D) and runs the probe when needed, waiting at most
// TerminalProbe::kTimeoutMs. The encoding is the choice, or what the probe found (CP437 when the
// terminal does not answer).
TerminalSetup SetUpTerminal(Transport& transport, EncodingChoice choice,
                            WindowSource source = WindowSource::Line);

}  // namespace board
