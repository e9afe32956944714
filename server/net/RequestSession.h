#pragma once
// What the network layer hands a request line to: one session per thread
// that runs calls, each with its own storage connection.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "server/rpc/JsonRpc.h"

namespace hlv::server {

// Where a line runs: on the event loop that read it, or on a long-call
// worker so that the loop's other connections go on being served meanwhile;
// a change (one call of a method that writes) runs there too, with the
// other changes waiting at that moment (IRequestSession::HandleWrites).
enum class LinePlace { Loop, LongCall, Write };

class IRequestSession {
public:
    virtual ~IRequestSession() = default;
    // The response line (without newline), or nullopt when nothing is answered.
    // The context is the connection's own, the same object for every line of
    // it: a login records the user in it.
    virtual std::optional<std::string> Handle(std::string_view line, rpc::CallContext& ctx) = 0;
    // A cheap look at the line, before it runs; a wrong guess only costs time.
    virtual LinePlace PlaceOf(std::string_view /*line*/) const { return LinePlace::Loop; }
    // Runs change lines (placed LinePlace::Write) of several connections, each
    // answer as Handle would give it; a session may commit them together.
    virtual void HandleWrites(std::span<rpc::WriteCall> calls) {
        for (auto& c : calls) c.answer = Handle(c.line, *c.ctx);
    }
};

// Called once on each thread that runs calls; may throw (the server then
// fails to start).
using SessionFactory = std::function<std::unique_ptr<IRequestSession>()>;

}  // namespace hlv::server
