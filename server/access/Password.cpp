#include "server/access/Password.h"

#include <sodium.h>

#include <stdexcept>

namespace hlv::server {

namespace {

void InitSodium() {
    static const int ready = sodium_init();  // thread-safe, once
    if (ready < 0) throw std::runtime_error("libsodium cannot be initialised");
}

}  // namespace

PasswordCost DefaultPasswordCost() {
    return {crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE, crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE};
}

PasswordCost LowestPasswordCost() {
    return {crypto_pwhash_argon2id_OPSLIMIT_MIN, crypto_pwhash_argon2id_MEMLIMIT_MIN};
}

std::string HashPassword(const std::string& password, PasswordCost cost) {
    InitSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost.operations, cost.memoryBytes,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("password hash failed (out of memory)");
    return out;
}

bool VerifyPassword(const std::string& hash, const std::string& password) {
    InitSodium();
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace hlv::server
