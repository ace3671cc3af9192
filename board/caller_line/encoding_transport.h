// The caller's line in the caller's encoding: a Transport over the connection's transport. For a
// CP437 caller the bytes pass as they are; for a UTF-8 caller the console's CP437 stream goes out
// as UTF-8 (and the bright background as its own colours), and typed characters come back as
// CP437 bytes. Cursor position reports that arrive after the probe gave up are dropped, so that
// they never reach the host as keys.
#pragma once

#include <vector>

#include "board/caller_line/terminal_probe.h"
#include "board/caller_line/transport.h"
#include "board/caller_line/utf8_codec.h"

namespace board {

class EncodingTransport : public Transport {
 public:
  EncodingTransport(Transport& inner, Encoding encoding) : inner_(inner), encoding_(encoding) {}

  // The caller's bytes that came before this line was made (during the probe), as received:
  // the next read hands them on first.
  void unread(std::span<const uint8_t> bytes);
  // Up to `count` position reports still to come are the probe's, not the caller's keys.
  void dropLateReports(int count) { lateReports_ = count; }

  void write(std::span<const uint8_t> bytes) override;
  bool flush(int64_t timeoutMs) override { return inner_.flush(timeoutMs); }
  size_t queued() const override { return inner_.queued(); }
  size_t unsentBytes() const override { return inner_.unsentBytes(); }
  std::optional<PeerWindow> peerWindow() const override { return inner_.peerWindow(); }
  void read(std::vector<uint8_t>& data, int64_t timeoutMs) override;
  bool wakeOn(int fd) override { return inner_.wakeOn(fd); }
  bool connected() const override { return inner_.connected(); }
  void hangUp() override { inner_.hangUp(); }
  std::optional<WindowSize> window() const override { return inner_.window(); }
  uint64_t windowReports() const override { return inner_.windowReports(); }
  std::optional<std::string> terminalType() const override { return inner_.terminalType(); }
  std::string peer() const override { return inner_.peer(); }

 private:
  void take(std::span<const uint8_t> raw, std::vector<uint8_t>& data);

  Transport& inner_;
  Encoding encoding_;
  Utf8Writer writer_;
  Utf8Reader reader_;
  ReportScanner scanner_;
  int lateReports_ = 0;
  std::vector<uint8_t> early_;
  std::vector<uint8_t> raw_;  // scratch: one read's bytes
  std::vector<uint8_t> out_;  // scratch: one write's bytes
};

}  // namespace board
