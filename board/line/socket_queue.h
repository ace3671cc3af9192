// How much of what a socket was handed its kernel still holds: bytes not yet sent and bytes
// sent that the peer has not acknowledged. A line whose caller reads slowly shows here long
// before the socket refuses more.
#pragma once

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <cstddef>

namespace board {

inline size_t UnsentInSocket(int socket) {
  int bytes = 0;
  if (socket < 0 || ioctl(socket, SIOCOUTQ, &bytes) != 0 || bytes < 0) return 0;
  return static_cast<size_t>(bytes);
}

}  // namespace board
