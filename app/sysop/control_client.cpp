/*
 * Sends one request over a Unix socket and collects the answer until the other end closes.
 * AskControl does the whole exchange; with SendControlRequest alone, the caller owns the returned
 * socket and must close it. What goes wrong up to the sending is thrown as Failure.
 */
#include "app/sysop/control_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/command_error.h"
#include "board/state/state_directory.h"

namespace app {

std::string ControlSocketPath(const std::string& stateOption) {
  return std::filesystem::absolute(board::StateDirectory(stateOption)).string() + "/control.sock";
}

int SendControlRequest(const std::string& socketPath, const board::ControlRequest& request) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The path needs room for its final null: where sun_path has 108 bytes, 107 characters fit and
  // 108 are refused.
  if (socketPath.size() >= sizeof address.sun_path)
    throw Failure("the control socket's path is too long: " + socketPath);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) throw Failure(std::strerror(errno));
  if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Taken before close(), which may change errno.
    const std::string why = std::strerror(errno);
    close(socket);
    throw Failure("no server answers " + socketPath + " (" + why +
                  "); --state names another server's state directory");
  }
  const std::string line = board::RequestLine(request);
  if (::send(socket, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
    close(socket);
    throw Failure("the server closed the control socket");
  }
  return socket;
}

std::string ReadAnswer(int socket, size_t cap) {
  std::string answer;
  char bytes[4096];
  ssize_t n = 0;
  // The cap is checked before each read, not within it: with a cap of 5000, two full reads return
  // 8192 bytes.
  while (answer.size() < cap && (n = recv(socket, bytes, sizeof bytes, 0)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    answer.append(bytes, static_cast<size_t>(n));
  }
  return answer;
}

std::string AskControl(const std::string& socketPath, const board::ControlRequest& request) {
  const int socket = SendControlRequest(socketPath, request);
  std::string answer = ReadAnswer(socket);
  close(socket);
  // "error no such node\n" is thrown as "no such node": the prefix is six characters long.
  if (answer.rfind("error ", 0) == 0) {
    while (!answer.empty() && answer.back() == '\n') answer.pop_back();
    throw Failure(answer.substr(6));
  }
  if (answer.empty()) throw Failure("the server gave no answer");
  return answer;
}

}  // namespace app
