#pragma once
// The header SQLite keeps at the start of a WAL database's shared-memory
// file ("<database>-shm"), read without SQLite and without a lock. Every
// commit of any connection, in any process, rewrites it (the log grows, or
// restarts with new salts after a checkpoint), so an unchanged header means
// nothing was committed. Its layout is fixed across SQLite versions, since
// processes of different versions share the file.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace hlv::server {

// The 48 bytes of one header copy, as twelve native 32-bit words.
using WalIndexWords = std::array<std::uint32_t, 12>;

// The header from its two copies (the writer updates the second, then the
// first; a reader takes the first, then the second): nullopt when they
// differ (a commit was rewriting them), when the header is not initialised,
// of another version or fails its own checksum.
std::optional<WalIndexWords> ReadWalIndexHeader(const unsigned char* first, const unsigned char* second);

// The -shm file of a database, mapped read-only. It is opened only while a
// connection of this process has the database open in WAL mode, and must be
// released before that connection closes: SQLite deletes or truncates the
// file only when no connection has it open.
class WalIndexMap {
public:
    // nullopt when the file is missing, too small or cannot be mapped.
    static std::unique_ptr<WalIndexMap> Open(const std::string& databasePath);
    ~WalIndexMap();
    WalIndexMap(const WalIndexMap&) = delete;
    WalIndexMap& operator=(const WalIndexMap&) = delete;

    std::optional<WalIndexWords> Read() const;

private:
    WalIndexMap(void* base, std::size_t size) : base_(base), size_(size) {}
    void* base_;
    std::size_t size_;
};

}  // namespace hlv::server
