// A node's side of the sysop's control: the channel from the server (a socket pair made at the
// fork) brings the sysop's requests for this node (end, say, watch, each with SIGUSR1 after it),
// and the node keeps its slot of the node table up to date. Work is done at the turns of the
// line's waits, so the call never waits on the sysop.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "board/caller_line/line_watch.h"
#include "board/control/node_status.h"
#include "board/control/screen_frame.h"

namespace board {
class LineStream;
}

namespace app {

// The server's messages on a node's channel: "end TEXT", "say TEXT", "watch" (with the watcher's
// socket). At most this long.
inline constexpr size_t kMaxNodeMessage = 512;

// The server's side: sends `message` (and `socket`, when it is not -1) to the node on `channel`.
bool SendToNode(int channel, const std::string& message, int socket = -1);

// How long a `say` stays over the caller's bottom row without a key.
inline constexpr int64_t kSayMs = 30000;

class NodeControl {
 public:
  // `channel` (-1: none) is closed at the end; `table` may be null.
  NodeControl(int channel, board::NodeStatusTable* table, int node, bool watchAllowed);
  ~NodeControl();
  NodeControl(const NodeControl&) = delete;
  NodeControl& operator=(const NodeControl&) = delete;

  // Makes the node's SIGUSR1 the sign that the channel holds a message.
  static void HandleSignal();

  // Takes the line's waits for its turns.
  void watchLine(board::WatchedTransport& line);
  // The menus begin on `stream`, whose mirror is what the caller sees; null: they are over.
  void onScreen(board::LineStream* stream, const pc::TextScreen* local);
  void setUser(const std::string& user);
  void setWhere(const std::string& where);
  void setTerminal(const std::string& encoding, int cols, int rows);
  // The call ends: the watchers are told why.
  void callEnds(const std::string& why);

 private:
  int64_t turn(int64_t nowMs);
  void readMessages();
  void handle(const std::string& message, int socket);
  void say(const std::string& text, int64_t nowMs);
  void takeSayOff();
  void sendFrames();
  std::string fitted(const std::string& text) const;

  struct Watcher {
    int socket = -1;
    std::string unsent;
    std::optional<board::ScreenFrame> last;
  };

  int channel_;
  board::NodeStatusTable* table_;
  int node_;
  bool watchAllowed_;
  board::WatchedTransport* line_ = nullptr;
  board::LineStream* stream_ = nullptr;
  const pc::TextScreen* local_ = nullptr;
  std::vector<Watcher> watchers_;
  uint64_t bytesInSeen_ = 0;
  int64_t lastInputMs_ = 0;
  int64_t sayUntilMs_ = -1;  // a say stands over the bottom row until then
  uint64_t sayBytesIn_ = 0;
  int sayCells_ = 0;
  bool inDoor_ = false;  // the caller is in a door: a say is a line of its own
};

}  // namespace app
