// The caller's transport of a node: telnet, SSH or the web. Each is opened (negotiated,
// handshaken) here; what else it knows of its caller it says through the Transport interface,
// so that the rest of the node never asks which one it has.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "board/caller_line/transport.h"
#include "board/ssh/ssh_transport.h"
#include "board/telnet/telnet_transport.h"
#include "board/web/web_transport.h"

namespace app {

enum class TransportKind { Telnet, Ssh, Web };

std::string_view TransportName(TransportKind kind);

struct LineSettings {
  // The host key and who may log in; the user base plugs its check in here.
  board::SshSettings ssh;
  board::WebSettings web;
  int64_t sshLoginGraceMs = 60000;  // the SSH handshake with its password, at most
};

// How long a browser may take to send its HTTP request.
inline constexpr int64_t kWebRequestMs = 10000;

// Opens the protocol's transport on `socket` (closed with it) for the caller at `peer`. None when
// there is no caller after all: the client left, failed the handshake, or only fetched the web
// page.
std::unique_ptr<board::Transport> OpenTransport(int socket, TransportKind kind,
                                                const LineSettings& settings,
                                                const std::string& peer);

// Logs the requests of the caller's client that the transport refused (an SSH command, a
// subsystem, a forwarding), each once, but for the environment a client passes; `node` 0: none
// yet.
void LogRefusedRequests(const board::Transport& line, int node, const std::string& peer);

}  // namespace app
