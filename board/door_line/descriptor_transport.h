// A caller's line on descriptors the process was handed (a board's door gets its caller this
// way): bytes read from one descriptor and written to another, non-blocking, each way through
// the line's own layer (a telnet socket's escaping, or none). End of input or a failed write is a
// hang-up. The descriptors stay open and the line up: they are the board's, which goes on with
// its caller after the door.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "board/caller_line/transport.h"
#include "board/wire/output_queue.h"

namespace board {

class DescriptorTransport : public Transport {
 public:
  // Output still queued when the door ends waits this long for the caller to take it.
  static constexpr int64_t kCloseFlushMs = 1000;
  // One read takes at most this many bytes.
  static constexpr size_t kReadBytes = 4096;

  DescriptorTransport(int in, int out, std::string peer);
  ~DescriptorTransport() override;
  DescriptorTransport(const DescriptorTransport&) = delete;
  DescriptorTransport& operator=(const DescriptorTransport&) = delete;

  void write(std::span<const uint8_t> bytes) override;
  bool flush(int64_t timeoutMs) override;
  size_t queued() const override { return out_.size(); }
  void read(std::vector<uint8_t>& data, int64_t timeoutMs) override;
  bool connected() const override { return !closed_; }
  void hangUp() override;
  std::optional<WindowSize> window() const override { return std::nullopt; }
  uint64_t windowReports() const override { return 0; }
  std::optional<std::string> terminalType() const override { return std::nullopt; }
  std::string peer() const override { return peer_; }
  bool wakeOn(int fd) override {
    wake_ = fd;
    return true;
  }

 protected:
  // The caller's bytes on their way to the line: queued as they are, or through the line's own
  // layer, which queues what goes on the line.
  virtual void encode(std::span<const uint8_t> bytes) { queue(bytes); }
  // The caller's data of bytes that came from the line (appended to `data`): as they came, or
  // through the line's own layer.
  virtual void decode(std::span<const uint8_t> bytes, std::vector<uint8_t>& data) {
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  // Told after each read that took bytes or found the line gone; a transport that learns of
  // the window some other way looks here.
  virtual void afterRead() {}
  // Queues bytes as they go on the line.
  void queue(std::span<const uint8_t> line) { out_.append(line); }

 private:
  int in_;
  int outFd_;
  int inFlags_;   // the descriptors' flags as handed over, given back at the end: they are
  int outFlags_;  // shared with the board's own descriptors
  DescriptorSink sink_;
  std::string peer_;
  OutputQueue out_;
  bool closed_ = false;
  int wake_ = -1;
};

}  // namespace board
