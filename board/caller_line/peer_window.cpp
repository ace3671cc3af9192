#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

#include "board/caller_line/transport.h"

namespace board {

std::optional<PeerWindow> PeerWindowWatch::read(int socket) const {
  tcp_info info{};
  socklen_t size = sizeof info;
  if (socket < 0 || getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return {};
  // A kernel too old to report the window fills in less than the whole structure.
  if (size < offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd) return {};
  widest_ = std::max<size_t>(widest_, info.tcpi_snd_wnd);
  return PeerWindow{info.tcpi_snd_wnd, widest_};
}

}  // namespace board
