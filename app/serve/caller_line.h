// The caller's line of a node, whatever the transport: telnet, SSH or the web. Each is opened
// (negotiated, handshaken) here, so that the rest of the node never asks which one it has.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "board/line/transport.h"
#include "board/ssh/ssh_transport.h"
#include "board/telnet/telnet_transport.h"
#include "board/web/web_transport.h"

namespace app {

enum class TransportKind { telnet, ssh, web };

std::string_view TransportName(TransportKind kind);

struct LineSettings {
  // The host key and who may log in; the user base plugs its check in here.
  board::SshSettings ssh;
  board::WebSettings web;
};

struct CallerLine {
  std::unique_ptr<board::Transport> connection;  // the protocol's own transport
  bool utf8 = false;                             // the caller's terminal reads UTF-8, always
  // A telnet line: its first bytes and what it dropped before the menu.
  const board::TelnetTransport* telnet = nullptr;
};

// How long a client may take before it is a caller: the SSH handshake with its password, the
// HTTP request of a browser.
inline constexpr int64_t kSshLoginGraceMs = 60000;
inline constexpr int64_t kWebRequestMs = 10000;

// Opens the caller's line on `socket` (closed with it) for the caller at `peer`. None when there
// is no caller after all: the client left, failed the handshake, or only fetched the web page.
std::optional<CallerLine> OpenCallerLine(int socket, TransportKind kind,
                                         const LineSettings& settings, const std::string& peer);

}  // namespace app
