#include "board/caller_line/terminal_setup.h"

#include <string_view>

#include "board/clock.h"

namespace board {

namespace {

constexpr std::string_view kNormalCursorKeys = "\x1b[?1l";

}  // namespace

TerminalSetup SetUpTerminal(Transport& transport, EncodingChoice choice, WindowSource source) {
  TerminalSetup setup;
  setup.window = transport.window();
  WriteText(transport, kNormalCursorKeys);
  const bool windowKnown =
      source == WindowSource::Fixed || (source == WindowSource::Line && setup.window &&
                                        setup.window->cols > 0 && setup.window->rows > 0);
  const bool encodingKnown = choice != EncodingChoice::Auto;
  if (!windowKnown || !encodingKnown) {
    // A settled encoding is not asked for: only the size, where the client did not report it.
    const TerminalProbe::Asks asks =
        encodingKnown ? TerminalProbe::Asks::Size : TerminalProbe::Asks::SizeAndEncoding;
    WriteText(transport, TerminalProbe::Question(asks));
    transport.flush(static_cast<int64_t>(TerminalProbe::kTimeoutMs));
    TerminalProbe probe(SteadyMs(), asks);
    ReportScanner scanner;
    std::vector<uint8_t> raw;
    std::vector<PositionReport> reports;
    while (!probe.done() && transport.connected()) {
      raw.clear();
      reports.clear();
      transport.read(raw, probe.waitMs(SteadyMs()));
      scanner.scan(raw, setup.early, reports);
      // What a caller sends before the menu is kept only up to a cap; a flood costs nothing.
      if (setup.early.size() > kMaxInputBeforeMenu) setup.early.resize(kMaxInputBeforeMenu);
      for (const PositionReport& report : reports) probe.report(report);
      probe.tick(SteadyMs());
    }
    scanner.release(setup.early, false);
    setup.lateReports = probe.reportsOutstanding();
    if (choice == EncodingChoice::Auto) setup.encoding = probe.encoding();
    // The client's own report of its window wins; a side it left out comes from the probe.
    // A guess gives way to the caller's answer.
    if (const auto answered = probe.window(); answered && source == WindowSource::Guess) {
      setup.window = *answered;
    } else if (const auto reported = probe.window()) {
      if (!setup.window) setup.window = WindowSize{};
      if (setup.window->cols <= 0) setup.window->cols = reported->cols;
      if (setup.window->rows <= 0) setup.window->rows = reported->rows;
    }
  } else {
    transport.flush(static_cast<int64_t>(TerminalProbe::kTimeoutMs));
  }
  if (choice == EncodingChoice::Utf8) setup.encoding = Encoding::Utf8;
  if (choice == EncodingChoice::Cp437) setup.encoding = Encoding::Cp437;
  return setup;
}

}  // namespace board
