/*
 * Carries the sysop's requests into a running call and the caller's screen out to those watching
 * it. SendToNode puts a message, with a socket if one is given, on the node's channel, and a
 * signal raises a flag. The line's waits call turn, which updates the node table, reads waiting
 * messages if the flag is up, takes an expired say off and sends frames to the watchers. The
 * request handlers and the frame sender share the stream set by onScreen, which is null outside
 * the menus. Side work must be taken off the line before this object goes, since the line holds a
 * callback into it.
 */
#include "app/serve/node_control.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "board/caller_line/line_stream.h"
#include "board/host_console/cell_painter.h"
#include "board/host_console/encoding.h"
#include "board/log/event_log.h"

namespace app {

namespace {

// The handler only sets this flag, as little else is allowed in a signal handler; the reading
// waits for the next turn.
volatile std::sig_atomic_t messageWaiting = 0;

void OnMessage(int) {
  messageWaiting = 1;
}

constexpr uint8_t kSayColour = 0x1F;  // bright white on blue
constexpr char kSysopEnded[] = "The sysop has ended your call.";

int64_t WallMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// True only when the whole message was queued. It never blocks: a full channel gives false. The
// size limit matches the reader's buffer, so a message is not cut there.
bool SendToNode(int channel, const std::string& message, int socket) {
  if (channel < 0 || message.size() > kMaxNodeMessage) return false;
  iovec part = {const_cast<char*>(message.data()), message.size()};
  msghdr header = {};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  // Aligned for cmsghdr because the CMSG macros read and write headers in place in this buffer.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (socket >= 0) {
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr* item = CMSG_FIRSTHDR(&header);
    item->cmsg_level = SOL_SOCKET;
    item->cmsg_type = SCM_RIGHTS;
    item->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(item), &socket, sizeof socket);
  }
  return sendmsg(channel, &header, MSG_NOSIGNAL | MSG_DONTWAIT) ==
         static_cast<ssize_t>(message.size());
}

NodeControl::NodeControl(int channel, board::NodeStatusTable* table, int node, bool watchAllowed)
    : channel_(channel), table_(table), node_(node), watchAllowed_(watchAllowed) {
  lastInputMs_ = WallMs();
  // A message sent before the node's handler was there came without its signal: look once.
  messageWaiting = 1;
}

NodeControl::~NodeControl() {
  for (const Watcher& watcher : watchers_) close(watcher.socket);
  if (channel_ >= 0) close(channel_);
}

void NodeControl::HandleSignal() {
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnMessage;
  sigaction(SIGUSR1, &action, nullptr);
}

void NodeControl::watchLine(board::WatchedTransport& line) {
  line_ = &line;
  line.setSideWork([this](int64_t nowMs) { return turn(nowMs); });
}

void NodeControl::onScreen(board::LineStream* stream, const pc::TextScreen* local) {
  // Must come before the pointers change: restoring the row needs the old stream and screen.
  if (!stream) takeSayOff();
  stream_ = stream;
  local_ = local;
}

void NodeControl::setUser(const std::string& user) {
  if (table_) table_->setUser(node_, user);
}

void NodeControl::setWhere(const std::string& where) {
  // A door draws a screen of its own: the menu's bottom row is not there to put back.
  inDoor_ = where.rfind("door ", 0) == 0;
  if (table_) table_->setWhere(node_, where);
}

void NodeControl::setTerminal(const std::string& encoding, int cols, int rows) {
  if (table_) table_->setTerminal(node_, encoding, cols, rows);
}

// Appends the reason after any unsent bytes, so a half-sent frame is completed first. The
// one-second limit applies to each wait, not to the whole farewell.
void NodeControl::callEnds(const std::string& why) {
  sendFrames();
  for (Watcher& watcher : watchers_) {
    watcher.unsent += board::EndedLine(why);
    // The last words get a moment; a watcher that takes nothing loses them.
    pollfd wait = {watcher.socket, POLLOUT, 0};
    while (!watcher.unsent.empty() && poll(&wait, 1, 1000) > 0) {
      const ssize_t n = send(watcher.socket, watcher.unsent.data(), watcher.unsent.size(),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n <= 0) break;
      watcher.unsent.erase(0, static_cast<size_t>(n));
    }
    close(watcher.socket);
  }
  // The sockets are closed above; emptying the list keeps the destructor from closing the same
  // numbers again.
  watchers_.clear();
}

// Returns the milliseconds until it next has work, or -1 for none: with a watcher, a say with
// 30000 left gives 100, one with 40 left gives 40. Messages are read before frames are sent, so a
// new watcher can get its first screen in the same turn.
int64_t NodeControl::turn(int64_t nowMs) {
  (void)nowMs;
  const int64_t wallMs = WallMs();
  if (line_ && table_) {
    if (line_->bytesIn() != bytesInSeen_) {
      bytesInSeen_ = line_->bytesIn();
      lastInputMs_ = wallMs;
    }
    table_->setCounts(node_, line_->bytesIn(), line_->bytesOut(), lastInputMs_);
  }
  if (messageWaiting) readMessages();
  // A say goes when its time is up or when the caller has sent anything since it was shown.
  if (sayUntilMs_ >= 0 && (wallMs >= sayUntilMs_ || (line_ && line_->bytesIn() != sayBytesIn_)))
    takeSayOff();
  sendFrames();
  int64_t due = -1;
  if (sayUntilMs_ >= 0) due = std::max<int64_t>(sayUntilMs_ - wallMs, 0);
  // A watched screen is looked at a few times a second.
  if (!watchers_.empty()) due = due < 0 ? 100 : std::min<int64_t>(due, 100);
  return due;
}

void NodeControl::readMessages() {
  // Cleared before reading: a signal that comes during the loop sets it again for the next turn,
  // where clearing it afterwards could lose a message.
  messageWaiting = 0;
  for (;;) {
    char bytes[kMaxNodeMessage];
    iovec part = {bytes, sizeof bytes};
    msghdr header = {};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(channel_, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    // Ends the loop when the channel is empty or closed, and also when there is none, since a read
    // on -1 fails.
    if (n <= 0) return;
    int socket = -1;
    for (cmsghdr* item = CMSG_FIRSTHDR(&header); item; item = CMSG_NXTHDR(&header, item))
      if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_RIGHTS)
        std::memcpy(&socket, CMSG_DATA(item), sizeof socket);
    handle(std::string(bytes, static_cast<size_t>(n)), socket);
  }
}

// Owns `socket`: it is kept for an allowed watcher and closed otherwise. "say Back soon" splits
// into "say" and "Back soon"; a bare "end" has empty text and gets the standard farewell.
void NodeControl::handle(const std::string& message, int socket) {
  const size_t space = message.find(' ');
  const std::string verb = message.substr(0, space);
  const std::string text = space == std::string::npos ? "" : message.substr(space + 1);
  if (verb == "watch" && socket >= 0) {
    if (!watchAllowed_) {
      close(socket);
      return;
    }
    watchers_.push_back({socket, {}, {}});
    return;
  }
  if (socket >= 0) close(socket);
  if (!line_ || !line_->connected()) return;
  if (verb == "say") {
    say(text, WallMs());
  } else if (verb == "end") {
    takeSayOff();
    const std::string line = "\r\n" + fitted(text.empty() ? kSysopEnded : text) + "\r\n";
    if (stream_)
      stream_->overlay(line);
    else
      board::WriteText(*line_, line);
    line_->flush(2000);
    line_->endBySysop();
  }
}

// The text as one line of the caller's window: one column short of its width, so that the
// terminal never wraps.
std::string NodeControl::fitted(const std::string& text) const {
  const int cols = local_ ? local_->cols() : 80;
  // At 80 columns this keeps 79 characters at most. The floor of 1 stops a width of 0 from
  // becoming a huge length in the cast.
  return text.substr(0, static_cast<size_t>(std::max(cols - 1, 1)));
}

void NodeControl::say(const std::string& text, int64_t nowMs) {
  // In a door no expiry is set, as there is no row to put back later.
  if (stream_ && inDoor_) {
    stream_->overlay("\r\n" + fitted(text) + "\r\n");
    line_->flush(0);
    return;
  }
  if (!stream_ || !local_) {
    // Before the menus (the login) the word is a line of its own.
    board::WriteText(*line_, "\r\n" + fitted(text) + "\r\n");
    line_->flush(0);
    return;
  }
  const std::string shown = fitted(" " + text + " ");
  // Keeps the widest say since the row was last restored: 40 cells followed by 12 still restores
  // 40.
  sayCells_ = std::max(sayCells_, static_cast<int>(shown.size()));
  const int row = local_->rows();
  // Draws on the bottom row, then returns the colour to 0x07 and the cursor to where the local
  // screen has it, so the menu's later output lands in its place.
  stream_->overlay(board::CursorMoveBytes(std::nullopt, {1, row}) +
                   board::ColorBytes(std::nullopt, kSayColour) + shown +
                   board::ColorBytes(std::nullopt, 0x07) +
                   board::CursorMoveBytes(std::nullopt, local_->cursor()));
  line_->flush(0);
  sayUntilMs_ = nowMs + kSayMs;
  sayBytesIn_ = line_->bytesIn();
}

// Redraws the covered cells from the local screen. Does nothing when no say stands, so callers
// need not check.
void NodeControl::takeSayOff() {
  if (sayUntilMs_ < 0) return;
  sayUntilMs_ = -1;
  if (stream_ && local_ && line_ && line_->connected()) {
    stream_->overlay(board::RowBytes(*local_, local_->rows(), sayCells_));
    line_->flush(0);
  }
  sayCells_ = 0;
}

void NodeControl::sendFrames() {
  for (auto it = watchers_.begin(); it != watchers_.end();) {
    Watcher& watcher = *it;
    // A new frame is made only once the last has gone out whole. A slow watcher thus skips screens
    // in between, and its backlog stays at one frame.
    if (watcher.unsent.empty() && stream_) {
      board::ScreenFrame frame = board::FrameOf(stream_->mirror().shown().screen());
      if (!watcher.last || !(*watcher.last == frame)) {
        watcher.unsent = board::FrameBytes(frame);
        watcher.last = std::move(frame);
      }
    }
    bool gone = false;
    while (!watcher.unsent.empty()) {
      const ssize_t n = send(watcher.socket, watcher.unsent.data(), watcher.unsent.size(),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      // The socket is full: the rest stays in `unsent` for a later turn.
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {
        gone = true;
        break;
      }
      watcher.unsent.erase(0, static_cast<size_t>(n));
    }
    // A watcher who closed (any key) is gone: its socket reads as closed.
    char probe;
    // Peeking takes nothing from the socket; 0 means the other end closed, while an open, quiet
    // one gives -1.
    if (!gone && recv(watcher.socket, &probe, 1, MSG_DONTWAIT | MSG_PEEK) == 0) gone = true;
    if (gone) {
      close(watcher.socket);
      it = watchers_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace app
