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

#include "server/rpc/RemoteModule.h"

namespace hlv::server::rpc {

inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
// Implementation-defined server errors (JSON-RPC reserves -32000..-32099).
inline constexpr int kServerBusy = -32000;

inline constexpr const char* kListModules = "system.listModules";
// Deepest nesting of arrays and objects a request may have.
inline constexpr int kMaxDepth = 64;

// Who made a call, for the log.
struct CallContext {
    std::uint64_t connection = 0;
    std::string peer;
};

class Dispatcher {
public:
    // The modules outlive the dispatcher; the store is this worker's own.
    Dispatcher(const std::vector<RemoteModule>& modules, IStore& store);

    // The response line (without newline) or nullopt when nothing is answered
    // (a notification, or a batch of notifications only).
    std::optional<std::string> HandleLine(std::string_view line, const CallContext& ctx);

private:
    const std::vector<RemoteModule>& modules_;
    IStore& store_;
};

// A complete error response with a null id, for faults found before a line
// can be parsed (a line that is too long).
std::string ErrorLine(int code, const std::string& message);

}  // namespace hlv::server::rpc
