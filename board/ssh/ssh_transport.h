// A caller on an SSH connection (libssh, server side): the key exchange, the caller's password
// checked in the handshake, then one session channel with a pty and a shell that carries the
// line. Exec, subsystems, forwarding, agent and X11 requests are refused.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "board/caller_line/transport.h"
#include "board/ssh/ssh_requests.h"
#include "board/wire/output_queue.h"

struct ssh_session_struct;
struct ssh_channel_struct;
struct ssh_event_struct;
struct ssh_bind_struct;

namespace board {

// Checks a caller's name and password; true lets the caller in. Called once for each attempt.
using SshPasswordCheck = std::function<bool(const std::string& name, const std::string& password)>;

struct SshSettings {
  std::string hostKey;  // the host key in OpenSSH's private key form
  // Open board: any name is let in without a password, and checkPassword is not asked.
  bool open = false;
  SshPasswordCheck checkPassword;
  int maxAuthTries = 3;  // failed passwords before the connection ends
};

class SshTransport : public Transport {
 public:
  // Takes the connected socket; closes it when done. `peer` is the caller's address.
  SshTransport(int socket, std::string peer, SshSettings settings);
  ~SshTransport() override;
  SshTransport(const SshTransport&) = delete;
  SshTransport& operator=(const SshTransport&) = delete;

  enum class Start {
    Shell,        // logged in, with a pty and a shell: the line is up
    LoginFailed,  // the password was wrong too often
    Gone,         // the client left, failed the protocol or took longer than `timeoutMs`
  };
  // Key exchange, authentication, the session channel, its pty and shell: waits at most
  // `timeoutMs` for all of it.
  Start start(int64_t timeoutMs);
  // The name the caller logged in with.
  const std::string& user() const { return user_; }
  int failedLogins() const { return failedLogins_; }
  // Requests the client made that were refused, by name, in order (for the log and tests).
  const std::vector<std::string>& refused() const { return refused_; }
  std::vector<std::string> refusedRequests() const override;
  size_t unsentBytes() const override;
  std::optional<PeerWindow> peerWindow() const override;

  void write(std::span<const uint8_t> bytes) override;
  bool flush(int64_t timeoutMs) override;
  size_t queued() const override { return out_.size(); }
  void read(std::vector<uint8_t>& data, int64_t timeoutMs) override;
  bool connected() const override;
  void hangUp() override;
  std::optional<WindowSize> window() const override;
  uint64_t windowReports() const override { return windowReports_; }
  std::optional<std::string> terminalType() const override { return terminal_; }
  std::string peer() const override { return peer_; }
  bool wakeOn(int fd) override;

  // libssh's callbacks, through these.
  int onAuthNone(const char* user);
  int onAuthPassword(const char* user, const char* password);
  ssh_channel_struct* onChannelOpen();
  int onData(const void* data, uint32_t length);
  void onClose();
  int onPty(const char* term, int cols, int rows);
  int onWindowChange(int cols, int rows);
  int onShell();
  int onRefused(SshRequest request);

 private:
  class ChannelSink;
  bool answer(SshRequest request);
  // Runs libssh's event loop once, waiting at most `timeoutMs`.
  void poll(int64_t timeoutMs);

  // The caller's bytes that the board has not read yet: more are left in libssh's channel
  // buffer (and taken as room comes) rather than growing this past its cap.
  static constexpr size_t kInputCap = 64 * 1024;

  int socket_;
  std::string peer_;
  SshSettings settings_;
  ssh_bind_struct* bind_ = nullptr;
  ssh_session_struct* session_ = nullptr;
  ssh_event_struct* event_ = nullptr;
  int wake_ = -1;  // a descriptor whose news also ends a poll (wakeOn)
  ssh_channel_struct* channel_ = nullptr;
  struct Callbacks;
  Callbacks* callbacks_ = nullptr;
  SshChannelState state_ = {};
  std::string user_;
  int failedLogins_ = 0;
  bool authenticated_ = false;
  bool closed_ = false;
  std::vector<std::string> refused_;
  std::optional<std::string> terminal_;
  WindowSize window_ = {};
  uint64_t windowReports_ = 0;
  std::vector<uint8_t> in_;
  OutputQueue out_;
  PeerWindowWatch peerWindow_;
};

}  // namespace board
