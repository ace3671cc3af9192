/*
 * Carries a caller's bytes between a socket and the board through the telnet layer. Encoded output
 * collects in out_ until flush sends it; input goes from read into pending_, and deliver hands it
 * to the board in one piece. A failed send or an ended connection sets closed_, which is never
 * reset and makes the waits return false, but only after data already pending has been delivered.
 */
#include "board/telnet/telnet_caller.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "board/board.h"

namespace board {

namespace {
constexpr size_t kFlushBytes = 8192;  // output held back at most, before a wait flushes it
}  // namespace

TelnetCaller::TelnetCaller(int socket)
    : socket_(socket),
      telnet_([this](std::span<const uint8_t> bytes) {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
      }) {}

TelnetCaller::~TelnetCaller() {
  flush();
  close(socket_);
}

void TelnetCaller::negotiate(int64_t timeoutMs) {
  telnet_.start();
  flush();
  const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
  while (!telnet_.sizeAnswered() && !closed_) {
    using std::chrono::milliseconds;
    // Recomputed each round so that the reads together keep to one deadline: 300 ms into a 1000 ms
    // limit, the next read gets 700. Keys that arrive meanwhile stay in pending_ for the first
    // deliver.
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Steady::now());
    if (left.count() <= 0) break;
    read(left.count());
  }
}

void TelnetCaller::send(std::span<const uint8_t> bytes) {
  telnet_.send(bytes);
  if (out_.size() >= kFlushBytes) flush();
}

void TelnetCaller::flush() {
  size_t sent = 0;
  while (!closed_ && sent < out_.size()) {
    // The socket may take only part, hence the loop; MSG_NOSIGNAL turns a vanished peer into an
    // error return instead of a SIGPIPE.
    const ssize_t n = ::send(socket_, out_.data() + sent, out_.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      closed_ = true;  // the caller is gone; what is left is not for anyone
      break;
    }
    sent += static_cast<size_t>(n);
  }
  out_.clear();
}

void TelnetCaller::read(int64_t timeoutMs) {
  if (closed_) return;
  pollfd wait = {socket_, POLLIN, 0};
  const int ready = poll(&wait, 1, static_cast<int>(timeoutMs));
  if (ready <= 0) return;  // time is up, or a signal: the caller's loop asks again
  uint8_t buffer[4096];
  const ssize_t n = recv(socket_, buffer, sizeof buffer, 0);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    closed_ = true;
    return;
  }
  const size_t before = pending_.size();
  telnet_.receive({buffer, static_cast<size_t>(n)}, pending_);
  // Telnet commands alone add nothing to pending_, so they do not restart the lull.
  if (pending_.size() != before) lastData_ = Steady::now();
  flush();  // answers to the client's negotiation
}

bool TelnetCaller::deliver(Board& board) {
  if (pending_.empty()) return false;
  board.receiveLine(pending_);
  pending_.clear();
  return true;
}

bool TelnetCaller::awaitInput(Board& board) {
  flush();
  for (;;) {
    if (deliver(board)) return true;
    if (closed_) return false;
    read(-1);
  }
}

bool TelnetCaller::idle(Board& board) {
  flush();
  if (deliver(board) || board.inputWaiting()) return true;
  if (closed_) return false;
  read(kTimerTickMs);
  return deliver(board) || !closed_;
}

void TelnetCaller::lineLull(Board& board) {
  flush();
  if (deliver(board) || closed_) return;
  const auto since =
      std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - lastData_).count();
  // With the last data 20 ms ago this waits 40 ms more; from 60 ms on it only looks at what has
  // already arrived.
  read(since < kLineLullMs ? kLineLullMs - since : 0);
  deliver(board);
}

}  // namespace board
