#pragma once
// The server's logins: whether users must log in at all, the check of a user
// name and password against the stored hash, the limiter of failed attempts
// and the audit entry of every attempt that was checked. One per server,
// shared by every worker.

#include <chrono>
#include <mutex>
#include <string>

#include "server/access/LoginLimiter.h"
#include "server/storage/Store.h"

namespace hlv::server {

enum class LoginResult {
    Accepted,
    Refused,    // wrong user name or password, or a disabled user: the same answer for each
    Throttled,  // too many failed attempts for that name or from that address
};

struct LoginOutcome {
    LoginResult result = LoginResult::Refused;
    std::chrono::seconds wait{0};  // Throttled: how long until the next attempt is checked
};

class Authenticator {
public:
    explicit Authenticator(bool required, LoginPolicy policy = {},
                           std::function<LoginLimiter::Clock::time_point()> now = LoginLimiter::Clock::now);

    // False: no login is needed and every call may do everything (loopback demo).
    bool Required() const { return required_; }

    // Checks the password (taking the same time whether or not the user
    // exists) and records the attempt in the audit trail, in a transaction
    // of its own. An attempt refused for waiting is not checked or recorded.
    LoginOutcome Login(IStore& store, const std::string& user, const std::string& password,
                       const std::string& address);

    // A shared authenticator that requires no login.
    static Authenticator& Off();

private:
    const std::string& DummyHash();

    bool required_;
    LoginLimiter limiter_;
    std::once_flag dummyOnce_;
    std::string dummyHash_;  // checked against when the user is unknown, so both take as long
};

// The address of a peer "HOST:PORT" or "[V6]:PORT" without its port.
std::string AddressOf(const std::string& peer);

}  // namespace hlv::server
