#pragma once
// The header SQLite keeps at the start of a WAL database's shared-memory
// file ("<database>-shm"), read without SQLite and without a lock. Every
// commit of any connection, in any process, rewrites it (the log grows, or
// restarts with new salts after a checkpoint), so an unchanged header means
// nothing was committed. Its layout is fixed across SQLite versions, since
// processes of different versions share the file.

#include <array>
#include <cstdint>
#include <optional>

namespace hlv::server {

// The 48 bytes of one header copy, as twelve native 32-bit words.
using WalIndexWords = std::array<std::uint32_t, 12>;

// The header from its two copies (the writer updates the second, then the
// first; a reader takes the first, then the second): nullopt when they
// differ (a commit was rewriting them), when the header is not initialised,
// of another version or fails its own checksum.
std::optional<WalIndexWords> ReadWalIndexHeader(const unsigned char* first, const unsigned char* second);

}  // namespace hlv::server
