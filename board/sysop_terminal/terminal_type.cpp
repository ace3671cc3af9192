#include "board/sysop_terminal/terminal_type.h"

#include <fcntl.h>
#include <unistd.h>

#include "board/sysop_terminal/curses.h"
// term.h defines macros with common names (lines, columns): kept to this file.
#include <term.h>

namespace board {

bool IsKnownTerminalType(const char* type) {
  if (type == nullptr || *type == '\0') return false;
  const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  TERMINAL* before = cur_term;
  int status = 0;
  const bool known = setupterm(type, fd, &status) == OK;
  if (known) {
    TERMINAL* loaded = set_curterm(before);
    del_curterm(loaded);
  }
  ::close(fd);
  return known;
}

}  // namespace board
