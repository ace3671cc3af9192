#include "board/ssh/ssh_transport.h"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>

namespace board {

namespace {

using Steady = std::chrono::steady_clock;

constexpr size_t kMaxNameBytes = 64;      // a caller's name, as the user base keeps it
constexpr size_t kMaxTerminalBytes = 64;  // a terminal type's name
constexpr int kMaxWindow = 1000;          // columns or rows beyond this are not a window

int64_t LeftMs(Steady::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
  return std::max<int64_t>(0, left.count());
}

SshTransport* Self(void* userdata) {
  return static_cast<SshTransport*>(userdata);
}

int AuthNone(ssh_session, const char* user, void* userdata) {
  return Self(userdata)->onAuthNone(user);
}
int AuthPassword(ssh_session, const char* user, const char* password, void* userdata) {
  return Self(userdata)->onAuthPassword(user, password);
}
ssh_channel ChannelOpen(ssh_session, void* userdata) {
  return Self(userdata)->onChannelOpen();
}
int Data(ssh_session, ssh_channel, void* data, uint32_t length, int isStderr, void* userdata) {
  if (isStderr) return static_cast<int>(length);  // a client's stderr is not the caller's keys
  return Self(userdata)->onData(data, length);
}
void Eof(ssh_session, ssh_channel, void* userdata) {
  Self(userdata)->onClose();
}
void Close(ssh_session, ssh_channel, void* userdata) {
  Self(userdata)->onClose();
}
int Pty(ssh_session, ssh_channel, const char* term, int cols, int rows, int, int, void* userdata) {
  return Self(userdata)->onPty(term, cols, rows);
}
int WindowChange(ssh_session, ssh_channel, int cols, int rows, int, int, void* userdata) {
  return Self(userdata)->onWindowChange(cols, rows);
}
int Shell(ssh_session, ssh_channel, void* userdata) {
  return Self(userdata)->onShell();
}
int Exec(ssh_session, ssh_channel, const char*, void* userdata) {
  return Self(userdata)->onRefused(SshRequest::Exec);
}
int Subsystem(ssh_session, ssh_channel, const char*, void* userdata) {
  return Self(userdata)->onRefused(SshRequest::Subsystem);
}
int Env(ssh_session, ssh_channel, const char*, const char*, void* userdata) {
  return Self(userdata)->onRefused(SshRequest::Env);
}

// Wants no reply: noted, and no agent channel is ever opened.
void Agent(ssh_session, ssh_channel, void* userdata) {
  Self(userdata)->onRefused(SshRequest::Agent);
}

void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { ssh_init(); });
}

}  // namespace

struct SshTransport::Callbacks {
  ssh_server_callbacks_struct server = {};
  ssh_channel_callbacks_struct channel = {};
};

SshTransport::SshTransport(int socket, std::string peer, SshSettings settings)
    : socket_(socket), peer_(std::move(peer)), settings_(std::move(settings)) {
  InitOnce();
  callbacks_ = new Callbacks;
  auto& server = callbacks_->server;
  server.userdata = this;
  server.auth_none_function = AuthNone;
  server.auth_password_function = AuthPassword;
  server.channel_open_request_session_function = ChannelOpen;
  ssh_callbacks_init(&server);
  // Requests without a callback here (x11-req, signals, global requests such as
  // tcpip-forward, channels other than a session) get libssh's default answer: a failure.
  auto& channel = callbacks_->channel;
  channel.userdata = this;
  channel.channel_data_function = Data;
  channel.channel_eof_function = Eof;
  channel.channel_close_function = Close;
  channel.channel_pty_request_function = Pty;
  channel.channel_pty_window_change_function = WindowChange;
  channel.channel_shell_request_function = Shell;
  channel.channel_exec_request_function = Exec;
  channel.channel_subsystem_request_function = Subsystem;
  channel.channel_env_request_function = Env;
  channel.channel_auth_agent_req_function = Agent;
  ssh_callbacks_init(&channel);
}

SshTransport::~SshTransport() {
  if (session_ && !closed_) hangUp();
  if (event_) {
    if (session_) ssh_event_remove_session(event_, session_);
    ssh_event_free(event_);
  }
  // libssh frees the session's channels with it, and closes the socket it was given.
  if (session_)
    ssh_free(session_);
  else if (socket_ >= 0)
    close(socket_);
  if (bind_) ssh_bind_free(bind_);
  delete callbacks_;
}

SshTransport::Start SshTransport::start(int64_t timeoutMs) {
  const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
  ssh_key key = nullptr;
  if (ssh_pki_import_privkey_base64(settings_.hostKey.c_str(), nullptr, nullptr, nullptr, &key) !=
      SSH_OK) {
    closed_ = true;
    return Start::Gone;
  }
  bind_ = ssh_bind_new();
  session_ = ssh_new();
  // The bind takes the key.
  if (!bind_ || !session_ ||
      ssh_bind_options_set(bind_, SSH_BIND_OPTIONS_IMPORT_KEY, key) != SSH_OK) {
    ssh_key_free(key);
    closed_ = true;
    return Start::Gone;
  }
  if (ssh_bind_accept_fd(bind_, session_, socket_) != SSH_OK) {
    closed_ = true;
    return Start::Gone;
  }
  socket_ = -1;  // the session's now
  ssh_set_server_callbacks(session_, &callbacks_->server);
  ssh_set_auth_methods(session_, settings_.open ? SSH_AUTH_METHOD_NONE | SSH_AUTH_METHOD_PASSWORD
                                                : SSH_AUTH_METHOD_PASSWORD);
  ssh_set_blocking(session_, 0);
  int rc = SSH_AGAIN;
  while ((rc = ssh_handle_key_exchange(session_)) == SSH_AGAIN) {
    const int64_t left = LeftMs(deadline);
    if (left <= 0) break;
    pollfd wait = {ssh_get_fd(session_), POLLIN, 0};
    ::poll(&wait, 1, static_cast<int>(std::min<int64_t>(left, 50)));
  }
  if (rc != SSH_OK) {
    closed_ = true;
    return Start::Gone;
  }
  event_ = ssh_event_new();
  if (!event_ || ssh_event_add_session(event_, session_) != SSH_OK) {
    closed_ = true;
    return Start::Gone;
  }
  while (!state_.shell && !closed_) {
    if (failedLogins_ >= settings_.maxAuthTries) {
      hangUp();
      return Start::LoginFailed;
    }
    const int64_t left = LeftMs(deadline);
    if (left <= 0) break;
    poll(left);
  }
  if (!state_.shell) {
    if (!closed_) hangUp();
    return Start::Gone;
  }
  return Start::Shell;
}

int SshTransport::onAuthNone(const char* user) {
  if (!settings_.open) return SSH_AUTH_DENIED;
  user_ = std::string(user ? user : "").substr(0, kMaxNameBytes);
  authenticated_ = true;
  return SSH_AUTH_SUCCESS;
}

int SshTransport::onAuthPassword(const char* user, const char* password) {
  const std::string name = std::string(user ? user : "").substr(0, kMaxNameBytes);
  // No check and not open: nobody gets in, rather than everybody.
  const bool good = settings_.open || (settings_.checkPassword &&
                                       settings_.checkPassword(name, password ? password : ""));
  if (!good) {
    ++failedLogins_;
    return SSH_AUTH_DENIED;
  }
  user_ = name;
  authenticated_ = true;
  return SSH_AUTH_SUCCESS;
}

ssh_channel SshTransport::onChannelOpen() {
  // One session channel for each caller.
  if (!authenticated_ || channel_) {
    refused_.push_back("second-session");
    return nullptr;
  }
  channel_ = ssh_channel_new(session_);
  if (!channel_) return nullptr;
  ssh_set_channel_callbacks(channel_, &callbacks_->channel);
  return channel_;
}

int SshTransport::onData(const void* data, uint32_t length) {
  if (!state_.shell) return static_cast<int>(length);  // typed before the shell: dropped
  const size_t room = kInputCap > in_.size() ? kInputCap - in_.size() : 0;
  const size_t taken = std::min<size_t>(room, length);
  const auto* bytes = static_cast<const uint8_t*>(data);
  in_.insert(in_.end(), bytes, bytes + taken);
  return static_cast<int>(taken);
}

void SshTransport::onClose() {
  closed_ = true;
}

bool SshTransport::answer(SshRequest request) {
  SshChannelState next;
  const bool accepted = AnswerChannelRequest(state_, request, next) == SshAnswer::Accept;
  if (!accepted) refused_.emplace_back(SshRequestName(request));
  state_ = next;
  return accepted;
}

int SshTransport::onPty(const char* term, int cols, int rows) {
  if (!answer(SshRequest::Pty)) return -1;
  if (term && *term) {
    std::string name(term);
    name.resize(std::min(name.size(), kMaxTerminalBytes));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    terminal_ = name;
  }
  onWindowChange(cols, rows);
  return 0;
}

int SshTransport::onWindowChange(int cols, int rows) {
  if (!state_.pty) return -1;
  // A size of 0 is a client that does not know; the rest must be a plausible screen.
  window_.cols = cols > 0 && cols <= kMaxWindow ? cols : 0;
  window_.rows = rows > 0 && rows <= kMaxWindow ? rows : 0;
  ++windowReports_;
  return 0;
}

int SshTransport::onShell() {
  return answer(SshRequest::Shell) ? 0 : 1;
}

int SshTransport::onRefused(SshRequest request) {
  answer(request);
  return 1;
}

void SshTransport::poll(int64_t timeoutMs) {
  if (closed_ || !event_) return;
  const int rc = ssh_event_dopoll(event_, static_cast<int>(timeoutMs));
  if (rc == SSH_ERROR || !ssh_is_connected(session_)) closed_ = true;
}

void SshTransport::write(std::span<const uint8_t> bytes) {
  if (closed_) return;
  out_.append(bytes);
}

// The session channel as the output queue's sink: what the client's window takes, libssh's
// event loop run while the window is full (it opens when the client says so).
class SshTransport::ChannelSink : public OutputSink {
 public:
  explicit ChannelSink(SshTransport& ssh) : ssh_(ssh) {}

  ssize_t writeSome(std::span<const uint8_t> bytes) override {
    if (ssh_.closed_ || !ssh_.channel_) return -1;
    const uint32_t window = ssh_channel_window_size(ssh_.channel_);
    if (window == 0) return 0;
    const size_t chunk = std::min<size_t>({window, bytes.size(), kMaxChunkBytes});
    const int n = ssh_channel_write(ssh_.channel_, bytes.data(), static_cast<uint32_t>(chunk));
    if (n == SSH_ERROR) return -1;
    return std::max(n, 0);
  }
  // Looks again at least every 100 ms: the window may open without a byte on the socket.
  void waitForRoom(int timeoutMs) override {
    ssh_.poll(timeoutMs < 0 ? 100 : std::min(timeoutMs, 100));
  }

 private:
  static constexpr size_t kMaxChunkBytes = 32 * 1024;
  SshTransport& ssh_;
};

bool SshTransport::flush(int64_t timeoutMs) {
  const auto deadline = timeoutMs < 0 ? Steady::time_point::max()
                                      : Steady::now() + std::chrono::milliseconds(timeoutMs);
  ChannelSink sink(*this);
  if (!closed_ && channel_ && out_.flush(sink, timeoutMs) == OutputQueue::Flush::Failed)
    closed_ = true;
  if (closed_) out_.clear();
  if (!closed_ && session_) {
    const int64_t left = timeoutMs < 0 ? -1 : LeftMs(deadline);
    if (ssh_blocking_flush(session_, static_cast<int>(left)) == SSH_ERROR) closed_ = true;
  }
  return out_.empty();
}

void SshTransport::read(std::vector<uint8_t>& data, int64_t timeoutMs) {
  // What the cap left in libssh's channel buffer comes first, now that there is room: the
  // socket may have nothing more to wake a wait.
  const auto takeBuffered = [this] {
    if (!in_.empty() || !channel_ || closed_ || !state_.shell) return;
    uint8_t buffer[4096];
    const int n = ssh_channel_read_nonblocking(channel_, buffer, sizeof buffer, 0);
    if (n > 0) in_.insert(in_.end(), buffer, buffer + n);
  };
  takeBuffered();
  if (in_.empty()) poll(timeoutMs);
  takeBuffered();
  data.insert(data.end(), in_.begin(), in_.end());
  in_.clear();
}

bool SshTransport::wakeOn(int fd) {
  if (!event_) return false;
  if (wake_ >= 0) ssh_event_remove_fd(event_, wake_);
  wake_ = fd;
  // The descriptor only ends the event's poll: the caller of read looks at it.
  const auto noticed = [](socket_t, int, void*) { return 0; };
  if (fd >= 0 && ssh_event_add_fd(event_, fd, POLLIN, noticed, this) != SSH_OK) wake_ = -1;
  return fd < 0 || wake_ >= 0;
}

bool SshTransport::connected() const {
  return !closed_;
}

void SshTransport::hangUp() {
  if (!closed_ && channel_) {
    flush(1000);
    // A shell that ended: its status, the end of its output, the channel's close; then a short
    // wait for the client's close, so that it sees a call that ended rather than a lost line.
    ssh_channel_request_send_exit_status(channel_, 0);
    ssh_channel_send_eof(channel_);
    ssh_channel_close(channel_);
    const auto deadline = Steady::now() + std::chrono::milliseconds(1000);
    while (!closed_ && LeftMs(deadline) > 0) poll(LeftMs(deadline));
  }
  closed_ = true;
  if (session_) {
    ssh_blocking_flush(session_, 1000);
    ssh_disconnect(session_);  // frees the channels too
    channel_ = nullptr;
  }
}

std::optional<WindowSize> SshTransport::window() const {
  if (!windowReports_ || (!window_.cols && !window_.rows)) return std::nullopt;
  return window_;
}

size_t SshTransport::unsentBytes() const {
  return session_ ? UnsentInSocket(ssh_get_fd(session_)) : 0;
}

std::optional<PeerWindow> SshTransport::peerWindow() const {
  if (!session_) return std::nullopt;
  return peerWindow_.read(ssh_get_fd(session_));
}

std::vector<std::string> SshTransport::refusedRequests() const {
  std::vector<std::string> once;
  for (const std::string& request : refused_)
    if (std::find(once.begin(), once.end(), request) == once.end()) once.push_back(request);
  return once;
}

}  // namespace board
