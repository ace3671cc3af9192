/*
 * Opens a connected socket as telnet, SSH or web and returns it in one common shape. Each branch
 * finishes its protocol's opening step before handing the transport over, so a returned line is
 * ready for use.
 */
#include "app/serve/caller_line.h"

#include "board/telnet/telnet_transport.h"

namespace app {

namespace {

constexpr int64_t kNegotiationMs = 500;  // how long a telnet client may take to report its window

}  // namespace

std::string_view TransportName(TransportKind kind) {
  switch (kind) {
    case TransportKind::telnet:
      return "telnet";
    case TransportKind::ssh:
      return "ssh";
    case TransportKind::web:
      return "web";
  }
  // Reached only by a value outside the enum; the function still has to return something.
  return "telnet";
}

std::optional<CallerLine> OpenCallerLine(int socket, TransportKind kind,
                                         const LineSettings& settings, const std::string& peer) {
  CallerLine opened;
  switch (kind) {
    case TransportKind::telnet: {
      auto telnet = std::make_unique<board::TelnetTransport>(socket, peer);
      telnet->negotiate(kNegotiationMs);
      // Taken before the move empties the local pointer. The object itself stays where it is, so
      // this pointer is valid for as long as connection owns it.
      opened.telnet = telnet.get();
      opened.connection = std::move(telnet);
      break;
    }
    case TransportKind::ssh: {
      auto ssh = std::make_unique<board::SshTransport>(socket, peer, settings.ssh);
      // Any other outcome means no caller: the transport is destroyed on return.
      if (ssh->start(kSshLoginGraceMs) != board::SshTransport::Start::shell) return std::nullopt;
      opened.connection = std::move(ssh);
      break;
    }
    case TransportKind::web: {
      auto web = std::make_unique<board::WebTransport>(socket, peer, settings.web);
      if (web->start(kWebRequestMs) != board::WebTransport::Start::socket) return std::nullopt;
      opened.connection = std::move(web);
      opened.utf8 = true;  // a browser's terminal reads UTF-8, always
      break;
    }
  }
  return opened;
}

}  // namespace app
