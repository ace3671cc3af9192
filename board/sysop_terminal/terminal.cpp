/*
 * Runs an ncurses screen on a terminal device opened by path and turns its input into TerminalKey
 * values. The constructor sets up signal handling, locale, input modes, colours and key bindings;
 * close takes them down and does nothing the second time. nextKey alternates between asking
 * ncurses for a key and sleeping in waitReadable, which records in gone_ why input ended; from
 * then on nextKey returns an empty key at once.
 */
#include "board/sysop_terminal/terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/sysop_terminal/curses.h"
#include "board/sysop_terminal/terminal_signals.h"
#include "board/sysop_terminal/terminal_type.h"

namespace board {

namespace {

constexpr int kEscapeDelayMs = 25;        // a lone Esc is a key after this long
constexpr int kFirstOwnKeyCode = 0x4000;  // codes for key forms that ncurses did not know

SCREEN* Screen(void* screen) {
  return static_cast<SCREEN*>(screen);
}

// Wide characters need a UTF-8 character type; a plain C locale gets C.UTF-8.
std::string UseUtf8Locale() {
  const char* now = std::setlocale(LC_CTYPE, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string it returned.
  std::string saved = now ? now : "C";
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  return saved;
}

std::string Capability(const char* name) {
  char* value = tigetstr(name);
  // tigetstr returns null for an absent capability and -1 for a name that is not a string
  // capability; both become an empty string, so results can be joined without a test.
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

struct CursesKey {
  int code;
  const char* name;
};

// The keys that ncurses knows from the terminal's description.
const CursesKey kCursesKeys[] = {
    {KEY_UP, "Up"},     {KEY_DOWN, "Down"}, {KEY_LEFT, "Left"},   {KEY_RIGHT, "Right"},
    {KEY_HOME, "Home"}, {KEY_END, "End"},   {KEY_PPAGE, "PgUp"},  {KEY_NPAGE, "PgDn"},
    {KEY_IC, "Ins"},    {KEY_DC, "Del"},    {KEY_ENTER, "Enter"}, {KEY_F(1), "F1"},
    {KEY_F(2), "F2"},   {KEY_F(3), "F3"},   {KEY_F(4), "F4"},     {KEY_F(5), "F5"},
    {KEY_F(6), "F6"},   {KEY_F(7), "F7"},   {KEY_F(8), "F8"},     {KEY_F(9), "F9"},
    {KEY_F(10), "F10"},
};

// The PC's colours 0-15 on a 256-colour terminal: the nearest of its fixed colours, so that
// brown is brown whatever the terminal's own palette makes of its first 16.
constexpr int kColours256[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                 240, 63, 83, 87, 203, 207, 227, 231};
// PC colour order (blue before red) in the terminal's order.
constexpr int kColours8[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                              COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

Terminal::Terminal(const TerminalOptions& options) : catchSignals_(options.catchSignals) {
  FILE* file = std::fopen(options.path.c_str(), "r+e");
  if (!file)
    throw TerminalError("cannot open the terminal " + options.path + ": " + std::strerror(errno));
  fd_ = fileno(file);
  // Read before newterm changes them, so these are the modes the terminal had on entry.
  termios modes = {};
  if (tcgetattr(fd_, &modes) != 0) {
    std::fclose(file);
    throw TerminalError(options.path + " is not a terminal");
  }
  // Our handlers first, so that ncurses keeps its own away from these signals.
  if (catchSignals_) TerminalSignals::Install(fd_, modes);
  savedLocale_ = UseUtf8Locale();
  // Null when neither the option nor TERM gives a type, which the error below tells apart from an
  // unknown name.
  const char* type = options.type.empty() ? std::getenv("TERM") : options.type.c_str();
  SCREEN* screen = IsKnownTerminalType(type) ? newterm(type, file, file) : nullptr;
  if (!screen) {
    std::setlocale(LC_CTYPE, savedLocale_.c_str());
    if (catchSignals_) TerminalSignals::Uninstall();
    std::fclose(file);
    throw TerminalError(type ? "unknown terminal type '" + std::string(type) + "' (see TERM)"
                             : std::string("TERM is not set"));
  }
  screen_ = screen;
  file_ = file;
  set_term(screen);
  // Raw mode delivers Ctrl-C as the character 0x03 instead of raising SIGINT, and KeyForCharacter
  // turns that into Interrupt.
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  // Reads return ERR at once when no key is ready, which leaves the waiting to waitReadable, where
  // the signal descriptor is watched too.
  nodelay(stdscr, TRUE);
  set_escdelay(kEscapeDelayMs);
  curs_set(1);
  if (has_colors() && start_color() == OK)
    colourCount_ = COLORS >= 256 ? 256 : COLORS >= 16 ? 16 : 8;
  // -1 marks a pair not yet allocated; 0 cannot, since it is the terminal's default pair.
  for (int& pair : pairs_) pair = -1;
  bindKeys();
  // Attributes off, normal cursor, keypad mode off and the alternate screen left: looked up now,
  // while the terminal's description is loaded.
  if (catchSignals_)
    TerminalSignals::SetRestoreBytes(Capability("sgr0") + Capability("cnorm") + Capability("rmkx") +
                                     Capability("rmcup"));
}

Terminal::~Terminal() {
  close();
}

void Terminal::close() {
  if (!screen_) return;
  set_term(Screen(screen_));
  // endwin still writes to the terminal, so it precedes delscreen, and the file is closed only
  // after both.
  endwin();
  delscreen(Screen(screen_));
  screen_ = nullptr;
  std::fclose(static_cast<FILE*>(file_));
  file_ = nullptr;
  fd_ = -1;
  std::setlocale(LC_CTYPE, savedLocale_.c_str());
  if (catchSignals_) TerminalSignals::Uninstall();
}

void Terminal::bindKeys() {
  for (const auto& key : kCursesKeys) keyNames_[key.code] = key.name;
  int ownCode = kFirstOwnKeyCode;
  for (const KeyForm& form : EscapeKeyForms()) {
    // A sequence ncurses already knows keeps its code, and the form's name replaces the one from
    // kCursesKeys. An unknown one gets the next own code, 0x4000 first, then 0x4001; the counter
    // moves only when the binding succeeds.
    int code = key_defined(form.bytes);
    if (code == 0 && define_key(form.bytes, ownCode) == OK) code = ownCode++;
    if (code > 0) keyNames_[code] = form.key;  // below 0: it clashes with a longer form
  }
}

int Terminal::cols() const {
  return screen_ ? COLS : 0;
}
int Terminal::rows() const {
  return screen_ ? LINES : 0;
}

int Terminal::terminalColour(int pcColour) const {
  pcColour &= 0x0F;
  if (colourCount_ >= 256) return kColours256[pcColour];
  // Bright red, 12, becomes COLOR_RED (1) plus 8, so 9. With 8 colours the same input gives 1 and
  // the brightness is dropped.
  if (colourCount_ >= 16) return kColours8[pcColour & 7] + (pcColour & 8);
  return kColours8[pcColour & 7];
}

int Terminal::colourPair(int foreground, int background) {
  if (colourCount_ == 0) return 0;
  // White 15 on blue 1 uses slot 1 * 16 + 15 = 31.
  int& pair = pairs_[(background & 0x0F) * 16 + (foreground & 0x0F)];
  if (pair < 0) {
    pair = alloc_pair(terminalColour(foreground), terminalColour(background));
    // A failed allocation is stored as the default pair, so it is not tried again for each cell.
    if (pair < 0) pair = 0;
  }
  return pair;
}

bool Terminal::waitReadable(int timeoutMs) {
  pollfd fds[2] = {{fd_, POLLIN, 0}, {TerminalSignals::WakeFd(), POLLIN, 0}};
  const nfds_t count = catchSignals_ && fds[1].fd >= 0 ? 2 : 1;
  const int ready = poll(fds, count, timeoutMs);
  // Checked before poll's result: a caught signal also interrupts poll, and the EINTR branch below
  // would take it for a resize.
  if (catchSignals_ && TerminalSignals::Pending() != 0) {
    gone_ = "signal";
    return false;
  }
  if (ready < 0) {
    if (errno == EINTR) return true;  // a resize, say: let ncurses look
    gone_ = "terminal closed";
    return false;
  }
  // A plain timeout leaves gone_ empty, so the next nextKey call reads again.
  if (ready == 0) return false;
  if (fds[0].revents & (POLLERR | POLLNVAL)) {
    gone_ = "terminal closed";
    return false;
  }
  int waiting = 0;
  if (ioctl(fd_, FIONREAD, &waiting) == 0 && waiting == 0) {
    gone_ = "terminal closed";  // readable with nothing to read: hung up
    return false;
  }
  return true;
}

// A negative timeout waits without limit; 0 takes only what is already there.
TerminalKey Terminal::nextKey(int timeoutMs) {
  if (!screen_ || !gone_.empty()) return {};
  set_term(Screen(screen_));
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    wint_t code = 0;
    const int status = wget_wch(stdscr, &code);
    if (status != ERR) {
      TerminalKey key = translate(status, static_cast<unsigned>(code));
      if (key.kind != TerminalKey::Kind::None) return key;
      continue;  // a key the PC does not have
    }
    int wait = -1;
    if (timeoutMs >= 0) {
      // Worked out afresh on each round, so keys without a PC meaning do not lengthen the wait.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait = static_cast<int>(std::max<int64_t>(0, left));
    }
    if (!waitReadable(wait)) return {};
  }
}

TerminalKey Terminal::translate(int status, unsigned code) {
  // The status, not the number, separates function keys from characters: KEY_UP is 259, which is
  // also the code point of a letter.
  if (status == KEY_CODE_YES) {
    if (code == KEY_RESIZE) return {TerminalKey::Kind::Resize, {}, 0};
    if (code == KEY_BACKSPACE) return {TerminalKey::Kind::Character, {}, 0x08};
    auto it = keyNames_.find(static_cast<int>(code));
    if (it == keyNames_.end()) return {};
    return {TerminalKey::Kind::Named, it->second, 0};
  }
  return KeyForCharacter(static_cast<char32_t>(code));
}

}  // namespace board
