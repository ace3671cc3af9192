// Password hashes: Argon2id through libsodium's crypto_pwhash_str, checked in constant time.
#pragma once

#include <string>
#include <string_view>

namespace board {

// The stored form of a password (an "$argon2id$..." string); throws std::runtime_error when the
// library cannot hash (out of memory).
std::string HashPassword(std::string_view password);
// Whether `password` matches `hash`. A malformed hash matches nothing.
bool PasswordMatches(const std::string& hash, std::string_view password);
// Takes as long as checking a real password, and matches nothing: for a name that is unknown,
// so that a failure never tells whether the name exists.
void CheckAgainstNothing(std::string_view password);
// Makes what CheckAgainstNothing checks against, once: a server does it before its nodes start,
// so that a node's first check of an unknown name costs no more than any other.
void PreparePasswordChecks();

// Overwrites a secret before its memory is given back.
void Forget(std::string& secret);

}  // namespace board
