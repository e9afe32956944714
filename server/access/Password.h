#pragma once
// Password hashes: Argon2id as libsodium encodes it (the algorithm, its cost
// and the salt travel inside the text), so a password is never stored or
// compared in the clear.

#include <cstddef>
#include <string>

namespace hlv::server {

// Shortest password the administration command accepts (characters).
inline constexpr std::size_t kPasswordMinLength = 8;
// Longest password a login or the administration command accepts (bytes).
inline constexpr std::size_t kPasswordMaxBytes = 1024;

struct PasswordCost {
    unsigned long long operations;
    std::size_t memoryBytes;
};

// libsodium's "interactive" cost: what users' hashes are made with.
PasswordCost DefaultPasswordCost();
// The lowest cost Argon2id admits: only for tests, which make many hashes.
PasswordCost LowestPasswordCost();

// A new hash with a random salt; throws std::runtime_error when out of memory.
std::string HashPassword(const std::string& password, PasswordCost cost = DefaultPasswordCost());
// True when `password` is the one `hash` was made from; false for an empty or
// malformed hash.
bool VerifyPassword(const std::string& hash, const std::string& password);

}  // namespace hlv::server
