#include "board/users/password.h"

#include <sodium.h>

#include <stdexcept>

namespace board {

namespace {

// Interactive limits: about 0.1 s and 64 MiB a check, fit for a login at the front door.
constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

void Initialise() {
  if (sodium_init() < 0) throw std::runtime_error("the password library cannot start");
}

}  // namespace

std::string HashPassword(std::string_view password) {
  Initialise();
  char out[crypto_pwhash_STRBYTES] = {};
  if (crypto_pwhash_str(out, password.data(), password.size(), kOpsLimit, kMemLimit) != 0)
    throw std::runtime_error("out of memory while hashing a password");
  return out;
}

bool PasswordMatches(const std::string& hash, std::string_view password) {
  Initialise();
  if (hash.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void CheckAgainstNothing(std::string_view password) {
  // One hash made per process with the same limits; checking against it costs what a real
  // check costs. It is of a random secret, so no password matches it.
  static const std::string decoy = [] {
    Initialise();
    unsigned char secret[32];
    randombytes_buf(secret, sizeof secret);
    std::string hash = HashPassword({reinterpret_cast<const char*>(secret), sizeof secret});
    sodium_memzero(secret, sizeof secret);
    return hash;
  }();
  (void)PasswordMatches(decoy, password);
}

void Forget(std::string& secret) {
  if (!secret.empty()) sodium_memzero(secret.data(), secret.size());
  secret.clear();
}

}  // namespace board
