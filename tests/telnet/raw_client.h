// A plain TCP client from a loopback address of its own (127.0.0.N: a caller of another
// address), for the web port and the front door's limits: it sends what it is given and keeps
// every byte it receives.
#pragma once

#include <cstdint>
#include <string>

namespace test {

class RawClient {
 public:
  RawClient(uint16_t port, const char* from);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  void send(const std::string& bytes);
  // Reads until `text` has come, the server closes, or `timeoutMs` passes.
  bool waitFor(const std::string& text, int timeoutMs = 5000);
  // Whether the server has closed the connection, after `waitMs` of reading.
  bool closedAfter(int waitMs);
  const std::string& data() const { return data_; }
  // Whether bytes have come that are not read yet (an answer has begun), waiting at most
  // `timeoutMs` for them; reads none of them.
  bool unreadAfter(int timeoutMs = 5000);
  // A receive buffer of `bytes` (set before much has come): a caller who reads slowly.
  void shrinkReceiveBuffer(int bytes);

 private:
  void read(int timeoutMs);

  int fd_;
  bool connected_ = false;
  bool closed_ = false;
  std::string data_;
};

}  // namespace test
