#pragma once
// What the network layer hands a request line to: one session per thread
// that runs calls, each with its own storage connection.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/rpc/JsonRpc.h"

namespace hlv::server {

// Where a line runs: on the event loop that read it, or on a long-call
// worker so that the loop's other connections go on being served meanwhile.
enum class LinePlace { Loop, LongCall };

class IRequestSession {
public:
    virtual ~IRequestSession() = default;
    // The response line (without newline), or nullopt when nothing is answered.
    // The context is the connection's own, the same object for every line of
    // it: a login records the user in it.
    virtual std::optional<std::string> Handle(std::string_view line, rpc::CallContext& ctx) = 0;
    // A cheap look at the line, before it runs; a wrong guess only costs time.
    virtual LinePlace PlaceOf(std::string_view /*line*/) const { return LinePlace::Loop; }
};

// Called once on each thread that runs calls; may throw (the server then
// fails to start).
using SessionFactory = std::function<std::unique_ptr<IRequestSession>()>;

}  // namespace hlv::server
