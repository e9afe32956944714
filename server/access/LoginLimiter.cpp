#include "server/access/LoginLimiter.h"

#include <algorithm>

namespace hlv::server {

LoginLimiter::LoginLimiter(LoginPolicy policy, std::function<Clock::time_point()> now)
    : policy_(policy), now_(std::move(now)) {}

std::chrono::seconds LoginLimiter::Wait(const std::string& key, int freeFailures, Clock::time_point now) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::chrono::seconds(0);
    const Entry& e = it->second;
    if (now - e.last >= policy_.forgetAfter || e.failures < freeFailures) return std::chrono::seconds(0);
    // The first failure past the free ones waits firstDelay, each further one twice as long.
    int doublings = std::min(e.failures - freeFailures, 30);
    auto delay = std::min<std::chrono::seconds>(policy_.firstDelay * (1LL << doublings), policy_.maxDelay);
    auto until = e.last + delay;
    if (now >= until) return std::chrono::seconds(0);
    return std::chrono::ceil<std::chrono::seconds>(until - now);
}

std::chrono::seconds LoginLimiter::WaitFor(const std::string& user, const std::string& address) {
    std::lock_guard lock(mutex_);
    auto now = now_();
    return std::max(Wait("u:" + user, policy_.userFreeFailures, now),
                    Wait("a:" + address, policy_.addressFreeFailures, now));
}

void LoginLimiter::Count(const std::string& key, Clock::time_point now) {
    Entry& e = entries_[key];
    if (e.failures > 0 && now - e.last >= policy_.forgetAfter) e.failures = 0;
    ++e.failures;
    e.last = now;
}

void LoginLimiter::Prune(Clock::time_point now) {
    std::erase_if(entries_, [&](const auto& kv) { return now - kv.second.last >= policy_.forgetAfter; });
    // Still too many (a flood of names): forget the oldest failures first.
    while (entries_.size() > policy_.maxTracked) {
        auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                       [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
        entries_.erase(oldest);
    }
}

void LoginLimiter::Failed(const std::string& user, const std::string& address) {
    std::lock_guard lock(mutex_);
    auto now = now_();
    Count("u:" + user, now);
    Count("a:" + address, now);
    if (entries_.size() > policy_.maxTracked) Prune(now);
}

void LoginLimiter::Succeeded(const std::string& user) {
    std::lock_guard lock(mutex_);
    entries_.erase("u:" + user);
}

}  // namespace hlv::server
