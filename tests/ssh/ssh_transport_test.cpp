/*
 * Runs a libssh client against board::SshTransport over a socket pair, with no network port. The
 * fixture makes both ends; serve() runs the transport and a test's body in a second thread while
 * the test's own thread drives the client, because the handshake needs both sides to move at once.
 * What the server side saw comes back through a promise, which the test waits on with a time
 * limit. One test walks through the channel requests, the other through the logins.
 */
#include "board/ssh/ssh_transport.h"

#include <gtest/gtest.h>
#include <libssh/libssh.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "board/ssh/host_key.h"
#include "support/run_program.h"

namespace {

constexpr int64_t kStartMs = 10000;

// The key is made once, at the first call, and shared by the later ones. The directory is declared
// first because the key is written into it.
const std::string& TestHostKey() {
  static const test::TempDir dir;
  static const std::string key = board::LoadOrCreateHostKey(dir.path()).privateKey;
  return key;
}

// A libssh client on one end of a socket pair, the board's SshTransport on the other, served
// in a thread of its own.
class SshCallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    serverEnd_ = ends[0];
    clientEnd_ = ends[1];
    client_ = ssh_new();
    ASSERT_NE(client_, nullptr);
    bool no = false;
    long seconds = 10;
    // Given a connected descriptor, libssh talks over it and opens no socket of its own, so the
    // host address below is not dialled.
    ssh_options_set(client_, SSH_OPTIONS_FD, &clientEnd_);
    ssh_options_set(client_, SSH_OPTIONS_HOST, "127.0.0.1");
    // Keeps ssh_connect from reading the ssh configuration files of the machine, which could
    // change the outcome.
    ssh_options_set(client_, SSH_OPTIONS_PROCESS_CONFIG, &no);
    ssh_options_set(client_, SSH_OPTIONS_TIMEOUT, &seconds);
  }
  // The client leaves before the join: a server body may loop until connected() turns false, and
  // join() would wait for it without end. The join itself is needed because destroying a running
  // std::thread ends the program.
  void TearDown() override {
    if (client_) {
      ssh_disconnect(client_);
      ssh_free(client_);
    }
    if (server_.joinable()) server_.join();
  }

  // Starts the server side: `body` runs after start() with its outcome.
  void serve(board::SshSettings settings,
             std::function<void(board::SshTransport&, board::SshTransport::Start)> body) {
    settings.hostKey = TestHostKey();
    // Settings and body are captured by value, since serve() returns while the thread still needs
    // them.
    server_ = std::thread([this, settings, body] {
      board::SshTransport transport(serverEnd_, "test", settings);
      body(transport, transport.start(kStartMs));
    });
  }
  void connect(const char* user) {
    ssh_options_set(client_, SSH_OPTIONS_USER, user);
    ASSERT_EQ(ssh_connect(client_), SSH_OK) << ssh_get_error(client_);
  }

  int serverEnd_ = -1;
  int clientEnd_ = -1;
  ssh_session client_ = nullptr;
  std::thread server_;
};

TEST_F(SshCallerTest, OnlyAPtyAndAShellAreGranted) {
  std::promise<std::string> seen;
  board::SshSettings open;
  open.open = true;
  serve(open, [&](board::SshTransport& transport, board::SshTransport::Start start) {
    std::string text = start == board::SshTransport::Start::Shell ? "shell" : "no shell";
    // The caller's bytes up to "abc" (the client's forwarding tries come before them).
    std::vector<uint8_t> data;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Ends at three bytes, a lost connection or ten seconds, so a failure shows up as a wrong text
    // and not as a hang.
    while (data.size() < 3 && transport.connected() && std::chrono::steady_clock::now() < deadline)
      transport.read(data, 100);
    text += " data=" + std::string(data.begin(), data.end());
    text += " term=" + transport.terminalType().value_or("none");
    const auto window = transport.window().value_or(board::WindowSize{});
    text += " window=" + std::to_string(window.cols) + "x" + std::to_string(window.rows);
    text += " reports=" + std::to_string(transport.windowReports());
    text += " refused=";
    for (const auto& name : transport.refused()) text += name + ",";
    text += " user=" + transport.user();
    const std::string hello = "hello";
    transport.write({reinterpret_cast<const uint8_t*>(hello.data()), hello.size()});
    transport.flush(5000);
    // From here on the body uses only its own locals and the transport: the test may finish, and
    // destroy the promise, before TearDown joins this thread.
    seen.set_value(text);
    // Until the client leaves.
    while (transport.connected()) transport.read(data, 100);
  });
  connect("alice");
  ASSERT_EQ(ssh_userauth_none(client_, nullptr), SSH_AUTH_SUCCESS) << "an open board";
  ssh_channel channel = ssh_channel_new(client_);
  ASSERT_EQ(ssh_channel_open_session(channel), SSH_OK);

  // Requests that want no reply (auth-agent-req) are not answered at all: the client cannot
  // tell, and the board never opens an agent channel; the server's list of refusals shows them.
  enum Outcome { refused, granted, unanswered };
  struct Case {
    const char* name;
    std::function<int()> request;
    Outcome outcome;
  };
  // The rows run in order on one channel, and a grant changes what the later rows meet. Shell is
  // refused before the pty, granted after it and refused the second time, so moving a row can
  // change its outcome.
  const Case cases[] = {
      {"exec", [&] { return ssh_channel_request_exec(channel, "ls"); }, refused},
      {"subsystem", [&] { return ssh_channel_request_subsystem(channel, "sftp"); }, refused},
      {"env", [&] { return ssh_channel_request_env(channel, "LD_PRELOAD", "/tmp/x.so"); }, refused},
      {"x11", [&] { return ssh_channel_request_x11(channel, 0, nullptr, nullptr, 0); }, refused},
      {"agent", [&] { return ssh_channel_request_auth_agent(channel); }, unanswered},
      {"shell before a pty", [&] { return ssh_channel_request_shell(channel); }, refused},
      {"pty", [&] { return ssh_channel_request_pty_size(channel, "XTERM-256color", 100, 30); },
       granted},
      {"second pty", [&] { return ssh_channel_request_pty_size(channel, "vt100", 80, 25); },
       refused},
      {"exec after the pty", [&] { return ssh_channel_request_exec(channel, "id"); }, refused},
      {"shell", [&] { return ssh_channel_request_shell(channel); }, granted},
      {"second shell", [&] { return ssh_channel_request_shell(channel); }, refused},
      {"port forward (direct-tcpip)",
       [&] {
         ssh_channel forward = ssh_channel_new(client_);
         const int rc = ssh_channel_open_forward(forward, "127.0.0.1", 9, "127.0.0.1", 5555);
         ssh_channel_free(forward);
         return rc;
       },
       refused},
      {"remote forward (tcpip-forward)",
       [&] { return ssh_channel_listen_forward(client_, "127.0.0.1", 0, nullptr); }, refused},
      {"second session",
       [&] {
         ssh_channel second = ssh_channel_new(client_);
         const int rc = ssh_channel_open_session(second);
         ssh_channel_free(second);
         return rc;
       },
       refused},
  };
  for (const Case& c : cases) {
    const int rc = c.request();
    if (c.outcome != unanswered) {
      // Compares two truth values: a granted row needs SSH_OK, and a refused row takes anything
      // else. The unanswered row is still sent, but its result is not looked at.
      EXPECT_EQ(rc == SSH_OK, c.outcome == granted) << "case " << c.name;
    }
  }

  // Sent before "abc", so the server has met the new size by the time its read loop has the three
  // bytes.
  ASSERT_EQ(ssh_channel_change_pty_size(channel, 120, 40), SSH_OK);
  ASSERT_EQ(ssh_channel_write(channel, "abc", 3), 3);
  // The server may have set the value already; the promise keeps it until the future is read.
  auto result = seen.get_future();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(15)), std::future_status::ready);
  // The terminal name comes back in lower case. The two window reports are the pty's 100x30 and
  // the change to 120x40; the refused vt100 request at 80x25 leaves no trace in either. The x11
  // request and the two port forwards are refused to the client but are not in the server's list.
  EXPECT_EQ(result.get(),
            "shell data=abc term=xterm-256color window=120x40 reports=2 "
            "refused=exec,subsystem,env,auth-agent-req,shell,pty-req,exec,shell,"
            "second-session, user=alice");
  char buffer[16] = {};
  const int n = ssh_channel_read_timeout(channel, buffer, sizeof buffer - 1, 0, 5000);
  // A read that fails or times out gives no positive count and becomes an empty string, which
  // fails the comparison. Getting "hello" also shows that the refusals left the channel usable.
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "hello");
  ssh_channel_close(channel);
  ssh_channel_free(channel);
}

// The password goes to the node's check; too many wrong ones end the connection.
TEST_F(SshCallerTest, PasswordsGoToTheCheck) {
  struct Case {
    const char* name;
    bool open;
    bool withCheck;
    std::vector<const char*> passwords;
    std::vector<int> answers;  // the client's result for each
    board::SshTransport::Start start;
    int failed;
  };
  const Case cases[] = {
      {"right at once",
       false,
       true,
       {"secret"},
       {SSH_AUTH_SUCCESS},
       board::SshTransport::Start::Shell,
       0},
      {"right the third time",
       false,
       true,
       {"x", "y", "secret"},
       {SSH_AUTH_DENIED, SSH_AUTH_DENIED, SSH_AUTH_SUCCESS},
       board::SshTransport::Start::Shell,
       2},
      {"wrong three times",
       false,
       true,
       {"x", "y", "z"},
       {SSH_AUTH_DENIED, SSH_AUTH_DENIED, SSH_AUTH_DENIED},
       board::SshTransport::Start::LoginFailed,
       3},
      {"no check: nobody",
       false,
       false,
       {"secret"},
       {SSH_AUTH_DENIED},
       board::SshTransport::Start::Gone,
       1},
      {"open: any password",
       true,
       false,
       {"anything"},
       {SSH_AUTH_SUCCESS},
       board::SshTransport::Start::Shell,
       0},
  };
  for (const Case& c : cases) {
    // Each case needs a new connection. The first TearDown drops the pair gtest's own SetUp made,
    // later ones join the previous case's thread, and gtest tears down the last.
    TearDown();
    SetUp();
    std::promise<std::pair<board::SshTransport::Start, int>> outcome;
    board::SshSettings settings;
    settings.open = c.open;
    if (c.withCheck)
      settings.checkPassword = [](const std::string& name, const std::string& password) {
        return name == "alice" && password == "secret";
      };
    serve(settings, [&](board::SshTransport& transport, board::SshTransport::Start start) {
      outcome.set_value({start, transport.failedLogins()});
    });
    connect("alice");
    if (!c.open) {
      // This denied try is not counted as a failed login: "right at once" makes it too and still
      // expects 0.
      EXPECT_EQ(ssh_userauth_none(client_, nullptr), SSH_AUTH_DENIED) << c.name;
    }
    for (size_t i = 0; i < c.passwords.size(); ++i)
      EXPECT_EQ(ssh_userauth_password(client_, nullptr, c.passwords[i]), c.answers[i])
          << "case " << c.name << " try " << i;
    // Start::Shell takes the whole path of login, session, pty and shell, in that order, as a
    // shell without a pty is refused.
    if (c.start == board::SshTransport::Start::Shell) {
      ssh_channel channel = ssh_channel_new(client_);
      ASSERT_EQ(ssh_channel_open_session(channel), SSH_OK) << c.name;
      EXPECT_EQ(ssh_channel_request_pty(channel), SSH_OK) << c.name;
      EXPECT_EQ(ssh_channel_request_shell(channel), SSH_OK) << c.name;
      ssh_channel_free(channel);
    } else {
      // In the "no check" row a single wrong password does not end the login, so it is the
      // client's leaving that gives Gone. Three wrong ones give LoginFailed instead.
      ssh_disconnect(client_);
    }
    auto result = outcome.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(15)), std::future_status::ready) << c.name;
    const auto [start, failed] = result.get();
    EXPECT_EQ(start, c.start) << "case " << c.name;
    EXPECT_EQ(failed, c.failed) << "case " << c.name;
  }
}

}  // namespace
