#pragma once
// JSON-RPC 2.0 over one request line: parses it, checks it, runs the method
// on the worker's store and answers the response line. Batches and
// notifications behave as JSON-RPC 2.0 says; application refusals are
// results ({"ok":false,...}), protocol faults are JSON-RPC errors.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/access/Authenticator.h"
#include "server/rpc/RemoteModule.h"

namespace hlv::server::rpc {

inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
// Implementation-defined server errors (JSON-RPC reserves -32000..-32099).
inline constexpr int kServerBusy = -32000;
inline constexpr int kLoginRequired = -32001;   // a call before system.login
inline constexpr int kLoginFailed = -32002;     // wrong user name or password (which one is not said)
inline constexpr int kLoginThrottled = -32003;  // too many failed logins: wait

inline constexpr const char* kListModules = "system.listModules";
inline constexpr const char* kLogin = "system.login";
inline constexpr const char* kReadAudit = "system.readAudit";
// Most audit entries one system.readAudit answers (the newest ones).
inline constexpr std::size_t kAuditAnswerMax = 10000;
// Deepest nesting of arrays and objects a request may have.
inline constexpr int kMaxDepth = 64;

// Who is calling on one connection. The network layer keeps one per
// connection for its whole life; system.login records the user in it.
struct CallContext {
    std::uint64_t connection = 0;
    std::string peer;        // "HOST:PORT" of the client
    std::string user = {};   // the logged-in user; empty before a login or without authentication
    bool loggedIn = false;
};

class Dispatcher {
public:
    // The modules and the authenticator outlive the dispatcher; the store is
    // this worker's own. Without an authenticator no login is required.
    Dispatcher(const std::vector<RemoteModule>& modules, IStore& store);
    Dispatcher(const std::vector<RemoteModule>& modules, IStore& store, Authenticator& auth);

    // The response line (without newline) or nullopt when nothing is answered
    // (a notification, or a batch of notifications only). A login changes `ctx`.
    std::optional<std::string> HandleLine(std::string_view line, CallContext& ctx);
    // The same on a context nobody keeps (a one-off call of a test or a tool).
    std::optional<std::string> HandleLine(std::string_view line, CallContext&& ctx) { return HandleLine(line, ctx); }

private:
    const std::vector<RemoteModule>& modules_;
    IStore& store_;
    Authenticator& auth_;
};

// A complete error response with a null id, for faults found before a line
// can be parsed (a line that is too long).
std::string ErrorLine(int code, const std::string& message);

}  // namespace hlv::server::rpc
