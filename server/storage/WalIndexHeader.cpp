#include "server/storage/WalIndexHeader.h"

#include <atomic>

namespace hlv::server {

namespace {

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

}  // namespace hlv::server
