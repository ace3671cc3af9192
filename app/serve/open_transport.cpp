#include "app/serve/open_transport.h"

#include "board/log/event_log.h"
#include "board/telnet/telnet_transport.h"

namespace app {

namespace {

constexpr int64_t kNegotiationMs = 500;  // how long a telnet client may take to report its window

}  // namespace

std::string_view TransportName(TransportKind kind) {
  switch (kind) {
    case TransportKind::Telnet:
      return "telnet";
    case TransportKind::Ssh:
      return "ssh";
    case TransportKind::Web:
      return "web";
  }
  return "telnet";
}

std::unique_ptr<board::Transport> OpenTransport(int socket, TransportKind kind,
                                                const LineSettings& settings,
                                                const std::string& peer) {
  switch (kind) {
    case TransportKind::Telnet: {
      auto telnet = std::make_unique<board::TelnetTransport>(socket, peer);
      telnet->negotiate(kNegotiationMs);
      return telnet;
    }
    case TransportKind::Ssh: {
      auto ssh = std::make_unique<board::SshTransport>(socket, peer, settings.ssh);
      if (ssh->start(settings.sshLoginGraceMs) != board::SshTransport::Start::Shell) {
        // The node has no line to log them at the end of: they are logged here.
        LogRefusedRequests(*ssh, 0, peer);
        return nullptr;
      }
      return ssh;
    }
    case TransportKind::Web: {
      auto web = std::make_unique<board::WebTransport>(socket, peer, settings.web);
      if (web->start(kWebRequestMs) != board::WebTransport::Start::Socket) return nullptr;
      return web;
    }
  }
  return nullptr;
}

void LogRefusedRequests(const board::Transport& line, int node, const std::string& peer) {
  for (const std::string& request : line.refusedRequests()) {
    if (request == "env") continue;  // a client's locale, sent by every OpenSSH client
    board::LogLine refused("refused");
    if (node > 0) refused.add("node", node);
    board::EventLog::Write(refused.add("peer", peer)
                               .add("reason", "request")
                               .add("request", request)
                               .add("transport", "ssh"));
  }
}

}  // namespace app
