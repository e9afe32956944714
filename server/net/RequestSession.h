#pragma once
// What the network layer hands a request line to: one session per worker
// thread, each with its own storage connection.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/rpc/JsonRpc.h"

namespace hlv::server {

class IRequestSession {
public:
    virtual ~IRequestSession() = default;
    // The response line (without newline), or nullopt when nothing is answered.
    // `ctx` is the connection's own: a login records the user in it.
    virtual std::optional<std::string> Handle(std::string_view line, rpc::CallContext& ctx) = 0;
};

// Called once on each worker thread; may throw (the server then fails to start).
using SessionFactory = std::function<std::unique_ptr<IRequestSession>()>;

}  // namespace hlv::server
