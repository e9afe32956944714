#include "server/storage/WalIndexHeader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace hlv::server {

namespace {

constexpr std::size_t kCopyBytes = 48;
// Both header copies and the checkpoint information after them.
constexpr std::size_t kHeaderBytes = 136;
constexpr std::uint32_t kVersion = 3007000;

// Word by word through volatile: the words change under the reader, and the
// compiler must neither merge nor repeat the loads.
WalIndexWords Load(const unsigned char* at) {
    WalIndexWords w{};
    auto* words = reinterpret_cast<const volatile std::uint32_t*>(at);
    for (std::size_t i = 0; i < w.size(); ++i) w[i] = words[i];
    return w;
}

// The header's checksum over its first ten words, taken in pairs in the
// machine's byte order; it is kept in the last two.
bool ChecksumHolds(const WalIndexWords& w) {
    std::uint32_t s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < 10; i += 2) {
        s1 += w[i] + s2;
        s2 += w[i + 1] + s1;
    }
    return s1 == w[10] && s2 == w[11];
}

}  // namespace

std::optional<WalIndexWords> ReadWalIndexHeader(const unsigned char* first, const unsigned char* second) {
    WalIndexWords a = Load(first);
    std::atomic_thread_fence(std::memory_order_acquire);
    WalIndexWords b = Load(second);
    if (a != b) return std::nullopt;
    // Word 0: the version; word 3: isInit, then the checksum's byte order and the page size.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&a[3]);
    if (a[0] != kVersion || bytes[0] == 0 || !ChecksumHolds(a)) return std::nullopt;
    return a;
}

std::unique_ptr<WalIndexMap> WalIndexMap::Open(const std::string& databasePath) {
    int fd = ::open((databasePath + "-shm").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    void* base = MAP_FAILED;
    std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // A mapping past the end of the file would fault when read.
    if (::fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(kHeaderBytes))
        base = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (base == MAP_FAILED) return nullptr;
    return std::unique_ptr<WalIndexMap>(new WalIndexMap(base, size));
}

WalIndexMap::~WalIndexMap() { ::munmap(base_, size_); }

std::optional<WalIndexWords> WalIndexMap::Read() const {
    const auto* at = static_cast<const unsigned char*>(base_);
    return ReadWalIndexHeader(at, at + kCopyBytes);
}

}  // namespace hlv::server
