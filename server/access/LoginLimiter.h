#pragma once
// Slows down and then stops password guessing: failed logins are counted per
// user name (whether or not the user exists, so the answer says nothing about
// that) and per client address; past a few free failures each further attempt
// must wait twice as long as the one before, up to a lock of maxDelay.
// Shared by every worker; safe from any thread.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace hlv::server {

struct LoginPolicy {
    int userFreeFailures = 5;      // failures of one user name before the waits begin
    int addressFreeFailures = 20;  // of one address (several clerks may share one)
    std::chrono::seconds firstDelay{2};
    std::chrono::seconds maxDelay{900};   // the longest wait: in effect a lock
    std::chrono::seconds forgetAfter{3600};  // failures this old no longer count
    std::size_t maxTracked = 100000;      // names and addresses remembered at most
};

class LoginLimiter {
public:
    using Clock = std::chrono::steady_clock;
    explicit LoginLimiter(LoginPolicy policy = {}, std::function<Clock::time_point()> now = Clock::now);

    // How long the user name or the address must still wait before a password
    // is checked; zero when an attempt may be made now.
    std::chrono::seconds WaitFor(const std::string& user, const std::string& address);
    void Failed(const std::string& user, const std::string& address);
    // A good password clears its user's count (not the address's: one known
    // account must not reset the guessing of others from there).
    void Succeeded(const std::string& user);

private:
    struct Entry {
        int failures = 0;
        Clock::time_point last;
    };
    std::chrono::seconds Wait(const std::string& key, int freeFailures, Clock::time_point now);
    void Count(const std::string& key, Clock::time_point now);
    void Prune(Clock::time_point now);

    LoginPolicy policy_;
    std::function<Clock::time_point()> now_;
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;  // "u:NAME" and "a:ADDRESS"
};

}  // namespace hlv::server
