// The SSH server's host key: one Ed25519 key in the state directory, made on the first start
// and the same on every later one, so that callers' clients keep trusting the board.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace board {

struct HostKeyError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kHostKeyFile = "ssh_host_ed25519_key";

struct HostKey {
  std::string privateKey;   // the key in OpenSSH's private key form, for the nodes
  std::string fingerprint;  // "SHA256:..." of the public key, for the sysop
  bool made = false;        // true when this start made it
};

// Reads STATE/ssh_host_ed25519_key, or makes it (mode 0600; STATE made with mode 0700 when
// missing). Throws HostKeyError for a key that others may read, that is not Ed25519, or that
// cannot be read or written.
HostKey LoadOrCreateHostKey(const std::filesystem::path& stateDir);

}  // namespace board
