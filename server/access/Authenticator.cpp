#include "server/access/Authenticator.h"


#include "server/access/AuditTrail.h"
#include "server/access/Password.h"

namespace hlv::server {

Authenticator::Authenticator(bool required, LoginPolicy policy, std::function<LoginLimiter::Clock::time_point()> now)
    : required_(required), limiter_(policy, std::move(now)) {}

Authenticator& Authenticator::Off() {
    static Authenticator off(false);
    return off;
}

const std::string& Authenticator::DummyHash() {
    std::call_once(dummyOnce_, [this] { dummyHash_ = HashPassword("not a password of anyone"); });
    return dummyHash_;
}

LoginOutcome Authenticator::Login(IStore& store, const std::string& user, const std::string& password,
                                  const std::string& address) {
    // A name no user can have is counted under the empty name, so it cannot
    // grow the limiter's table or reach the audit trail as it was sent.
    const std::string name = IsValidUserName(user) ? user : std::string();
    if (auto wait = limiter_.WaitFor(name, address); wait.count() > 0)
        return LoginOutcome{LoginResult::Throttled, wait};

    std::optional<UserRecord> found;
    if (!name.empty()) found = InTransaction(store, TxKind::Read, [&] { return store.FindUser(name); });
    bool usable = found && found->active && !found->passwordHash.empty();
    bool ok = password.size() <= kPasswordMaxBytes &&
              VerifyPassword(usable ? found->passwordHash : DummyHash(), password) && usable;

    InTransaction(store, TxKind::Write, [&] {
        AuditEntry e;
        e.action = ok ? kAuditLogin : kAuditLoginFailed;
        WriteAudit(store, Actor{name, address}, std::move(e));
    });
    if (ok) {
        limiter_.Succeeded(name);
        return LoginOutcome{LoginResult::Accepted, {}};
    }
    limiter_.Failed(name, address);
    return LoginOutcome{LoginResult::Refused, {}};
}

std::string AddressOf(const std::string& peer) {
    if (!peer.empty() && peer.front() == '[') {
        auto close = peer.find(']');
        return close == std::string::npos ? peer : peer.substr(1, close - 1);
    }
    auto colon = peer.rfind(':');
    return colon == std::string::npos ? peer : peer.substr(0, colon);
}

}  // namespace hlv::server
