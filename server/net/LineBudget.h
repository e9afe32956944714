#pragma once
// The bytes of unfinished request lines held by all connections together,
// against one limit: many slow clients cannot pin the server's memory.

#include <atomic>
#include <cstddef>

namespace hlv::server {

class LineBudget {
public:
    explicit LineBudget(std::size_t limit) : limit_(limit) {}

    // Takes n more bytes; false (nothing taken) when that passes the limit.
    bool Take(std::size_t n) {
        if (limit_ == 0) {
            used_.fetch_add(n, std::memory_order_relaxed);
            return true;
        }
        std::size_t now = used_.load(std::memory_order_relaxed);
        do {
            if (now + n > limit_) return false;
        } while (!used_.compare_exchange_weak(now, now + n, std::memory_order_relaxed));
        return true;
    }
    void Give(std::size_t n) { used_.fetch_sub(n, std::memory_order_relaxed); }
    std::size_t Used() const { return used_.load(std::memory_order_relaxed); }
    std::size_t Limit() const { return limit_; }

private:
    const std::size_t limit_;
    std::atomic<std::size_t> used_{0};
};

}  // namespace hlv::server
