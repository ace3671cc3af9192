#include "board/users/password.h"

#include <sodium.h>

#include <stdexcept>

#include "board/login/hash_gate.h"

namespace board {

namespace {

// Interactive limits: about 0.1 s and 64 MiB a check, fit for a login at the front door.
constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

void Initialise() {
  if (sodium_init() < 0) throw std::runtime_error("the password library cannot start");
}

// Runs `work` (a hash or a check) in a place of the process's gate, if it has one; false when
// no place came free in time.
template <typename Work>
bool InGate(Work work) {
  const HashGate* gate = HashGate::InUse();
  if (gate && !gate->enter(gate->checkWaitMs())) return false;
  work();
  if (gate) gate->leave();
  return true;
}

}  // namespace

std::string HashPassword(std::string_view password) {
  Initialise();
  char out[crypto_pwhash_STRBYTES] = {};
  int status = -1;
  if (!InGate([&] {
        status = crypto_pwhash_str(out, password.data(), password.size(), kOpsLimit, kMemLimit);
      }))
    throw std::runtime_error("too many password checks at once");
  if (status != 0) throw std::runtime_error("out of memory while hashing a password");
  return out;
}

bool PasswordMatches(const std::string& hash, std::string_view password) {
  Initialise();
  if (hash.size() >= crypto_pwhash_STRBYTES) return false;
  bool matches = false;
  InGate([&] {
    matches = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
  });
  return matches;  // a check that found no place in time matches nothing
}

namespace {

// One hash with the same limits, of a random secret, so no password matches it; empty until it
// could be made (no place at the gate, or no memory).
std::string decoy;

void MakeDecoy() {
  if (!decoy.empty()) return;
  Initialise();
  unsigned char secret[32];
  randombytes_buf(secret, sizeof secret);
  try {
    decoy = HashPassword({reinterpret_cast<const char*>(secret), sizeof secret});
  } catch (const std::runtime_error&) {
  }
  sodium_memzero(secret, sizeof secret);
}

}  // namespace

void PreparePasswordChecks() {
  MakeDecoy();
}

void CheckAgainstNothing(std::string_view password) {
  // Checking against the decoy costs what a real check costs.
  MakeDecoy();
  if (!decoy.empty()) (void)PasswordMatches(decoy, password);
}

void Forget(std::string& secret) {
  if (!secret.empty()) sodium_memzero(secret.data(), secret.size());
  secret.clear();
}

}  // namespace board
