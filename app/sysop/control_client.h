// The sysop's commands' side of a server's control socket, STATE/control.sock.
#pragma once

#include <string>

#include "board/control/control_request.h"

namespace app {

// The control socket of the server whose state directory `--state` names (empty: the default).
std::string ControlSocketPath(const std::string& stateOption);

// Connects and sends the request; the socket, to read the answer from. Throws Failure when no
// server answers there.
int SendControlRequest(const std::string& socketPath, const board::ControlRequest& request);

// The whole answer (the server closes after it), at most `cap` bytes.
std::string ReadAnswer(int socket, size_t cap = 4 << 20);

// One request and its answer; an "error TEXT" answer is thrown as a Failure with TEXT.
std::string AskControl(const std::string& socketPath, const board::ControlRequest& request);

}  // namespace app
