#pragma once
// JSON-RPC 2.0 over one request line: parses it, checks it, runs the method
// on the worker's store and answers the response line. Batches and
// notifications behave as JSON-RPC 2.0 says; application refusals are
// results ({"ok":false,...}), protocol faults are JSON-RPC errors.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "server/access/Authenticator.h"
#include "server/rpc/RemoteModule.h"
#include "server/rpc/RequestReader.h"

namespace hlv::server::rpc {

inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
// Implementation-defined server errors (JSON-RPC reserves -32000..-32099).
inline constexpr int kServerBusy = -32000;
// A request that would pass one of the server's budgets (the bytes of its
// answer, memory): refused, the server and the other requests go on.
inline constexpr int kServerLimit = -32001;
// Logins (system.login): a call before one, a login refused (which of the user
// name and the password was wrong is not said), too many failed logins.
inline constexpr int kLoginRequired = -32010;
inline constexpr int kLoginFailed = -32011;
inline constexpr int kLoginThrottled = -32012;

inline constexpr const char* kListModules = "system.listModules";
inline constexpr const char* kLogin = "system.login";
inline constexpr const char* kReadAudit = "system.readAudit";
// Most audit entries one system.readAudit answers (the newest ones).
inline constexpr std::size_t kAuditAnswerMax = 10000;
// Deepest nesting of arrays and objects a request may have.
inline constexpr int kMaxDepth = 64;

// Most entries in one batch; a longer batch is refused whole, before it runs.
inline constexpr std::size_t kMaxBatchEntries = 1000;
// Most bytes of one answer line: what the client reads at most (64 MiB).
inline constexpr std::size_t kMaxAnswerBytes = 64u * 1024u * 1024u;

// Most bytes of kept query answers per dispatcher (rpc/ResultCache.h).
inline constexpr std::size_t kKeptAnswerBytesDefault = 1024u * 1024u;

struct DispatchLimits {
    std::size_t maxBatchEntries = kMaxBatchEntries;
    std::size_t maxAnswerBytes = kMaxAnswerBytes;
    // Query answers kept while the database is unchanged; 0 keeps none.
    std::size_t keptAnswerBytes = kKeptAnswerBytesDefault;
    // The common request lines read without a JSON value tree (RequestReader.h);
    // false sends every line through the full parser. Both answer alike:
    // tests compare them.
    bool readSimpleRequests = true;
};

class ResultCache;

// Who is calling on one connection. The network layer keeps one per
// connection for its whole life; system.login records the user in it.
struct CallContext {
    std::uint64_t connection = 0;
    std::string peer;        // "HOST:PORT" of the client
    std::string user = {};   // the logged-in user; empty before a login or without authentication
    bool loggedIn = false;
};

// One change line of a group (see Dispatcher::HandleWrites) and its answer.
struct WriteCall {
    std::string_view line;
    CallContext* ctx = nullptr;              // the line's connection's own
    std::optional<std::string> answer = {};  // set by HandleWrites; nullopt: nothing answered
};

class Dispatcher {
public:
    // The modules and the authenticator outlive the dispatcher; the store is
    // this worker's own. Without an authenticator no login is required.
    Dispatcher(const std::vector<RemoteModule>& modules, IStore& store, DispatchLimits limits = {});
    Dispatcher(const std::vector<RemoteModule>& modules, IStore& store, Authenticator& auth,
               DispatchLimits limits = {});
    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    // The response line (without newline) or nullopt when nothing is answered
    // (a notification, or a batch of notifications only). Never throws for
    // what a client sends: running out of memory fails this line only. A
    // login changes `ctx`.
    std::optional<std::string> HandleLine(std::string_view line, CallContext& ctx);
    // The same on a context nobody keeps (a one-off call of a test or a tool).
    std::optional<std::string> HandleLine(std::string_view line, CallContext&& ctx) { return HandleLine(line, ctx); }

    // Runs lines that each call one method that writes, in order, with one
    // commit for all of them where the store can (group commit). Each answer
    // is the one the line would get alone, once the shared commit is done:
    // a refused change undoes only its own savepoint; a failed commit answers
    // every change of the group with the failure a change committing alone
    // would get. No answer exists before the commit, so none can be sent early.
    void HandleWrites(std::span<WriteCall> calls);

private:
    std::optional<std::string> Handle(std::string_view line, CallContext& ctx);
    // The error that replaces an answer past the budget.
    std::string TooLarge(const CallContext& ctx, const nlohmann::json& id, std::size_t bytes) const;

    const std::vector<RemoteModule>& modules_;
    IStore& store_;
    Authenticator& auth_;
    DispatchLimits limits_;
    std::unique_ptr<ResultCache> cache_;  // null when nothing is kept
    SimpleRequest simple_;                // reused for every line
};

// A complete error response with a null id, for faults found before a line
// can be parsed (a line that is too long).
std::string ErrorLine(int code, const std::string& message, const std::string& data = {});

}  // namespace hlv::server::rpc
