// The PROXY header parser, which runs in the server process on a trusted balancer's first bytes:
// no input crashes it, a header it takes is decided by its own bytes (the same result from
// exactly those bytes, and "more to come" from every shorter start), and the address it names
// is a numeric one.
//
// Input: the connection's first bytes.
#include <arpa/inet.h>

#include <cstdint>
#include <span>
#include <string>

#include "board/front/address_limits/address_limits.h"
#include "board/front/proxy/proxy_header.h"
#include "fuzz/support/check.h"

namespace {

using Status = board::ProxyHeader::Status;

bool NumericAddress(const std::string& peer) {
  const std::string address = board::AddressOf(peer);
  unsigned char bytes[16];
  return inet_pton(AF_INET, address.c_str(), bytes) == 1 ||
         inet_pton(AF_INET6, address.c_str(), bytes) == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const board::ProxyHeader header = board::ParseProxyHeader(bytes);
  if (header.status == Status::NeedMore)
    FUZZ_CHECK(size < board::kMaxProxyHeaderBytes, "more wanted after %zu bytes", size);
  if (header.status != Status::Done) return 0;
  FUZZ_CHECK(
      header.length > 0 && header.length <= size && header.length <= board::kMaxProxyHeaderBytes,
      "a header of %zu bytes in %zu", header.length, size);
  FUZZ_CHECK(board::StartsLikeProxyHeader(bytes), "a header taken that does not look like one");
  if (header.source)
    FUZZ_CHECK(NumericAddress(*header.source), "a source that is no address: %s",
               header.source->c_str());
  const board::ProxyHeader alone = board::ParseProxyHeader(bytes.first(header.length));
  FUZZ_CHECK(alone.status == Status::Done && alone.length == header.length &&
                 alone.source == header.source,
             "the header's own %zu bytes read otherwise", header.length);
  for (size_t cut = 0; cut < header.length; ++cut) {
    const Status part = board::ParseProxyHeader(bytes.first(cut)).status;
    FUZZ_CHECK(part == Status::NeedMore, "the header's first %zu of %zu bytes: status %d", cut,
               header.length, static_cast<int>(part));
  }
  return 0;
}
