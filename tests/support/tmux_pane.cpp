/*
 * Drives a real tmux from a test, each operation being one run of the tmux program through run().
 * The pane's state lives in a server that the constructor starts and the destructor kills, found
 * again by the socket name. Nothing is cached here, so the waiting methods capture the pane anew
 * on each try.
 */
#include "support/tmux_pane.h"

#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace test {

namespace {
// Panes alive at once (two callers of one test) each have a tmux server of their own.
int panesMade = 0;
}  // namespace

// The process id keeps test processes that run side by side apart, and the counter does so for
// panes within one. Both members must be set before run() uses them.
TmuxPane::TmuxPane(std::string tmux, const std::string& command, int cols, int rows)
    : tmux_(std::move(tmux)),
      socket_("lightbar-test-" + std::to_string(getpid()) + "-" + std::to_string(++panesMade)) {
  const auto started =
      run({"new-session", "-d", "-x", std::to_string(cols), "-y", std::to_string(rows), command});
  if (started.status != 0) throw std::runtime_error("tmux: " + started.err);
}

TmuxPane::~TmuxPane() {
  run({"kill-server"});
}

std::string TmuxPane::capture(bool escapes) {
  std::vector<std::string> args = {"capture-pane", "-p"};
  if (escapes) args.insert(args.end(), {"-e", "-N"});
  return run(args).out;
}

// tmux takes a key's name for the key, so "Enter" presses it; bytes() sends such text literally.
void TmuxPane::keys(const std::string& key) {
  run({"send-keys", key});
}

void TmuxPane::resize(int cols, int rows) {
  const auto resized =
      run({"resize-window", "-x", std::to_string(cols), "-y", std::to_string(rows)});
  if (resized.status != 0) throw std::runtime_error("tmux: " + resized.err);
}

void TmuxPane::bytes(const std::string& raw) {
  std::vector<std::string> args = {"send-keys", "-H"};
  static const char* hex = "0123456789abcdef";
  for (const char c : raw) {
    // A plain char may be negative and would index before the digits. 'A' is sent as "41".
    const auto byte = static_cast<unsigned char>(c);
    args.push_back(std::string{hex[byte >> 4], hex[byte & 15]});
  }
  run(args);
}

std::string TmuxPane::format(const std::string& formatText) {
  std::string out = run({"display-message", "-p", formatText}).out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

bool TmuxPane::waitFor(const std::string& text, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (capture().find(text) == std::string::npos) {
    // Checked after a look at the pane, so even a timeout of 0 gets one.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string TmuxPane::row(int number) {
  // Skips number - 1 line ends: row 3 starts after the second. A row past the captured text gives
  // an empty string.
  const std::string all = capture(true);
  size_t start = 0;
  for (int i = 1; i < number && start != std::string::npos; ++i) {
    start = all.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos) return {};
  // For a last row without a line end, find gives npos, and the huge length left makes substr stop
  // at the end of the text.
  return all.substr(start, all.find('\n', start) - start);
}

// The row includes its SGR sequences, so `text` is not found if a colour change falls inside it.
bool TmuxPane::waitForRow(int number, const std::string& text, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (row(number).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

ProgramResult TmuxPane::run(std::vector<std::string> args) {
  // These options must stand before the tmux command. The empty configuration keeps the user's own
  // settings out of the test.
  args.insert(args.begin(), {"-L", socket_, "-f", "/dev/null"});
  return RunProgram(tmux_, args);
}

}  // namespace test
