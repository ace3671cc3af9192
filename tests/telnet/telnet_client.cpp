/*
 * Gives tests a blocking telnet client that runs entirely on the caller's thread. Bytes are read
 * only while one of the wait methods runs: each loops on readSome(), which polls the socket and
 * feeds every byte through the state machine in take(). That splits the stream into data_ and
 * commands_ and answers option requests on the spot, while cursor position questions are answered
 * once the whole chunk is in. A test that stops waiting therefore also stops answering the server.
 */
#include "telnet/telnet_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace test {

namespace {
// WILL, WONT, DO and DONT are the consecutive values 251 to 254; take() relies on this to
// recognise them with one range test.
constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                  kSe = 240;
constexpr uint8_t kBinary = 0, kEcho = 1, kSga = 3, kNaws = 31;

int64_t NowMs() {
  using namespace std::chrono;
  // The steady clock keeps the deadlines right when the system time is changed during a test.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

TelnetClient::TelnetClient(uint16_t port, int cols, int rows, const char* from)
    : cols_(cols), rows_(rows) {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The source address has to be bound before connect(), which would otherwise choose one. The
  // port stays 0, so the system picks a free one.
  if (from) {
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    if (bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
      throw std::runtime_error(std::string("cannot bind to ") + from);
  }
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (socket_ < 0 || connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot connect to port " + std::to_string(port));
  const int on = 1;  // every send() its own segment, as a typing caller's
  setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

TelnetClient::~TelnetClient() {
  close();
}

void TelnetClient::close() {
  if (socket_ >= 0) ::close(socket_);
  // With -1 here a second close(), such as the destructor's after a hang-up, does nothing, and
  // send() and readSome() return at once.
  socket_ = -1;
}

void TelnetClient::send(std::string_view bytes) {
  if (socket_ < 0) return;
  // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
  // would end the whole test process. A partial write counts as a failure too.
  if (::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("cannot send to the server");
}

void TelnetClient::resize(int cols, int rows) {
  // Stored before the report goes out, so that later answers to DO NAWS and to position questions
  // use the new size.
  cols_ = cols;
  rows_ = rows;
  const uint8_t report[] = {kIac,
                            kSb,
                            kNaws,
                            static_cast<uint8_t>(cols >> 8),
                            static_cast<uint8_t>(cols & 0xFF),
                            static_cast<uint8_t>(rows >> 8),
                            static_cast<uint8_t>(rows & 0xFF),
                            kIac,
                            kSe};
  send({reinterpret_cast<const char*>(report), sizeof report});
}

bool TelnetClient::readSome(int timeoutMs) {
  if (socket_ < 0 || closedByServer_) return false;
  pollfd wait = {socket_, POLLIN, 0};
  if (poll(&wait, 1, timeoutMs) <= 0) return false;
  char buffer[4096];
  const ssize_t n = recv(socket_, buffer, sizeof buffer, 0);
  // Zero is the server's orderly close and a negative result an error; both count as closed, and
  // the flag is never reset.
  if (n <= 0) {
    closedByServer_ = true;
    return false;
  }
  for (ssize_t i = 0; i < n; ++i) take(static_cast<uint8_t>(buffer[i]));
  answerPositionQuestions();
  return true;
}

// As a CP437 terminal answers the server's probe: first the window's corner, then the column
// after three glyphs.
void TelnetClient::answerPositionQuestions() {
  for (;;) {
    // scanned_ moves only past a complete question, so one cut in two by a read is found when its
    // rest arrives.
    const size_t at = data_.find("\x1b[6n", scanned_);
    if (at == std::string::npos) break;
    scanned_ = at + 4;
    ++questions_;
    // Further questions are skipped without an answer, but still counted and passed over.
    if (questions_ > 2) continue;
    // Three glyphs written from column 1 leave the cursor in column 4. An 80x25 client thus
    // answers 25;80 and then 25;4.
    const int col = questions_ == 1 ? cols_ : 4;
    send("\x1b[" + std::to_string(rows_) + ";" + std::to_string(col) + "R");
  }
}

void TelnetClient::take(uint8_t byte) {
  // The state outlives the call, so a command split between two reads continues where it stopped.
  switch (state_) {
    case State::Data:
      if (byte == kIac) {
        state_ = State::Iac;
      } else {
        data_ += static_cast<char>(byte);
      }
      break;
    case State::Iac:
      // A doubled 255 stands for one data byte of that value.
      if (byte == kIac) {
        data_ += static_cast<char>(byte);
        state_ = State::Data;
      } else if (byte == kSb) {
        commands_ += {static_cast<char>(kIac), static_cast<char>(byte)};
        state_ = State::Sb;
      } else if (byte >= kWill && byte <= kDont) {
        command_ = byte;
        state_ = State::Option;
      } else {
        commands_ += {static_cast<char>(kIac), static_cast<char>(byte)};
        state_ = State::Data;
      }
      break;
    case State::Option:
      commands_ += {static_cast<char>(kIac), static_cast<char>(command_), static_cast<char>(byte)};
      answer(command_, byte);
      state_ = State::Data;
      break;
    case State::Sb:
      commands_ += static_cast<char>(byte);
      if (byte == kIac) state_ = State::SbIac;
      break;
    case State::SbIac:
      commands_ += static_cast<char>(byte);
      // Only IAC SE ends the subnegotiation. Any other byte after IAC, a doubled 255 included,
      // leads back into it, and commands_ keeps both bytes.
      state_ = byte == kSe ? State::Data : State::Sb;
      break;
  }
}

// Agrees to what a character-mode server asks; reports the window size on DO NAWS.
void TelnetClient::answer(uint8_t command, uint8_t option) {
  std::string reply;
  const auto add = [&reply](std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) reply += static_cast<char>(b);
  };
  // WONT and DONT fall through both branches and get no reply.
  if (command == kWill) {
    const bool agree = option == kEcho || option == kSga || option == kBinary;
    add({kIac, agree ? kDo : kDont, option});
  } else if (command == kDo) {
    if (option == kNaws) {
      // The agreement and the size go out in a single write. Sizes are sent high byte first: 80
      // columns as 0, 80 and 300 as 1, 44.
      add({kIac, kWill, kNaws, kIac, kSb, kNaws, static_cast<uint8_t>(cols_ >> 8),
           static_cast<uint8_t>(cols_ & 0xFF), static_cast<uint8_t>(rows_ >> 8),
           static_cast<uint8_t>(rows_ & 0xFF), kIac, kSe});
    } else {
      add({kIac, option == kBinary || option == kSga ? kWill : kWont, option});
    }
  }
  if (!reply.empty()) send(reply);
}

bool TelnetClient::waitFor(std::string_view text, int timeoutMs) {
  const int64_t deadline = NowMs() + timeoutMs;
  // Searches everything received since the connection was made, so text from an earlier screen
  // matches at once; waitForAfter() is for text that can repeat. Data is checked before the
  // deadline and the close, so text that came just before a hang-up still counts.
  while (data_.find(text) == std::string::npos) {
    const int64_t left = deadline - NowMs();
    if (left <= 0 || closedByServer_) return false;
    readSome(static_cast<int>(left));
  }
  return true;
}

void TelnetClient::waitQuiet(int quietMs, int timeoutMs) {
  const int64_t deadline = NowMs() + timeoutMs;
  // Each arrival restarts the quiet period. A close by the server ends the loop as well, since
  // readSome() then returns false.
  while (NowMs() < deadline && readSome(quietMs)) {
  }
}

bool TelnetClient::waitForAfter(size_t from, std::string_view text, int timeoutMs) {
  const int64_t deadline = NowMs() + timeoutMs;
  // A match must begin at `from` or later. Passing the size of data() taken before a key is sent
  // finds only what came after it.
  while (data_.size() < from || data_.find(text, from) == std::string::npos) {
    const int64_t left = deadline - NowMs();
    if (left <= 0 || closedByServer_) return false;
    readSome(static_cast<int>(left));
  }
  return true;
}

bool TelnetClient::waitClosed(int timeoutMs) {
  const int64_t deadline = NowMs() + timeoutMs;
  while (!closedByServer_) {
    const int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    // What arrives before the close is still kept in data_ and answered.
    readSome(static_cast<int>(left));
  }
  return true;
}

}  // namespace test
