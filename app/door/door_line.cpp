/*
 * Chooses the transport over which the door talks to its caller. A non-empty connect address is
 * tried first, then the io override, and only then do the kind and comm type of the drop file
 * decide. An inherited handle passes CheckSocket before a TelnetSocketTransport gets it, with
 * PeerName supplying the label; stdio needs no such check. A line that cannot be used ends in
 * Failure, not in a fall back to another line.
 */
#include "app/door/door_line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include "app/command_error.h"
#include "board/door_line/connect_line.h"
#include "board/door_line/stdio_transport.h"
#include "board/door_line/telnet_socket_transport.h"

namespace app {

namespace {

// The socket's peer as "ADDRESS:PORT", or "socket" when it has none to say.
std::string PeerName(int socket) {
  // sockaddr_storage has room for an address of either family; ss_family then says which cast
  // below is valid.
  sockaddr_storage address = {};
  socklen_t size = sizeof address;
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) return "socket";
  char host[64] = {};
  uint16_t port = 0;
  if (address.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
    inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    // The port is stored in network byte order: bytes 0x00 0x17 must read as 23 on a little-endian
    // machine too.
    port = ntohs(in->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
    inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
    port = ntohs(in6->sin6_port);
  } else {
    // Another family, such as a Unix domain socket, has no address and port to print.
    return "socket";
  }
  return std::string(host) + ":" + std::to_string(port);
}

void CheckSocket(int handle) {
  const std::string name = "the drop file's handle " + std::to_string(handle);
  struct stat status = {};
  // Both calls fail on a number that is not open in this process, which is what a board that did
  // not pass the socket on leaves behind.
  if (fcntl(handle, F_GETFD) < 0 || fstat(handle, &status) != 0)
    throw Failure(name + " is not open: start the door with the caller's socket inherited");
  if (!S_ISSOCK(status.st_mode))
    throw Failure(name + " is not a socket (comm type 2 is a telnet socket; 0 is stdio)");
  int type = 0;
  socklen_t size = sizeof type;
  sockaddr_storage peer = {};
  socklen_t peerSize = sizeof peer;
  // The type alone is not enough: a listening socket is SOCK_STREAM as well, but getpeername fails
  // on it because it has no peer.
  if (getsockopt(handle, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM ||
      getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
    throw Failure(name + " is not a connected stream socket");
}

}  // namespace

std::unique_ptr<board::Transport> OpenDoorLine(const board::DropFile& drop, const std::string& io,
                                               const std::string& connect) {
  if (!connect.empty()) {
    try {
      return board::ConnectLine(connect);
    } catch (const board::ConnectLineError& error) {
      // Rethrown as Failure, so the caller of OpenDoorLine has one error type to handle for a bad
      // line.
      throw Failure(error.what());
    }
  }
  const board::DropInfo& info = drop.info;
  if (io == "stdio") return std::make_unique<board::StdioTransport>();
  // Only a Door32 file with the telnet comm type and a handle of 0 or more counts; the stdio
  // marker -1 does not, so --io socket refuses it.
  const bool socketNamed = drop.kind == board::DropKind::Door32 &&
                           info.commType == board::CommType::Telnet && info.handle >= 0;
  if (io == "socket") {
    if (!socketNamed)
      throw Failure(
          "--io socket: the drop file names no socket (DOOR32.SYS comm type 2 with its handle)");
    CheckSocket(info.handle);
    return std::make_unique<board::TelnetSocketTransport>(info.handle, PeerName(info.handle));
  }
  // From here the drop file decides, also when io holds some text other than the two tested above.
  if (drop.kind != board::DropKind::Door32) return std::make_unique<board::StdioTransport>();
  switch (info.commType) {
    case board::CommType::Telnet:
      // Handle -1: the board shares no socket and runs the door on stdio.
      if (info.handle < 0) return std::make_unique<board::StdioTransport>();
      CheckSocket(info.handle);
      return std::make_unique<board::TelnetSocketTransport>(info.handle, PeerName(info.handle));
    case board::CommType::Local:
      return std::make_unique<board::StdioTransport>();
    case board::CommType::Serial:
      // Leaves the switch for the throw below, where a commType outside the three cases ends up
      // too.
      break;
  }
  throw Failure(
      "the drop file names a serial port (comm type 1): the door takes a telnet socket "
      "(2), stdio (0, or 2 with handle -1), or --io stdio");
}

}  // namespace app
