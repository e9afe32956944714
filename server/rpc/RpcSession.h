#pragma once
// A request session: its own store and a JSON-RPC dispatcher on it.

#include <memory>
#include <vector>

#include "server/net/RequestSession.h"
#include "server/rpc/JsonRpc.h"

namespace hlv::server {

class RpcSession : public IRequestSession {
public:
    // Without an authenticator no login is required (tests of other things).
    RpcSession(const std::vector<RemoteModule>& modules, std::unique_ptr<IStore> store,
               Authenticator& auth = Authenticator::Off())
        : modules_(modules), store_(std::move(store)), dispatcher_(modules, *store_, auth) {}

    std::optional<std::string> Handle(std::string_view line, rpc::CallContext& ctx) override {
        return dispatcher_.HandleLine(line, ctx);
    }
    // Batches and changes run off the event loop.
    LinePlace PlaceOf(std::string_view line) const override;
    void HandleWrites(std::span<rpc::WriteCall> calls) override { dispatcher_.HandleWrites(calls); }

private:
    const std::vector<RemoteModule>& modules_;
    std::unique_ptr<IStore> store_;
    rpc::Dispatcher dispatcher_;
};

// The text of the line's first "method" member, read without parsing the
// line (no escapes); empty when there is none.
std::string_view PeekMethod(std::string_view line);

}  // namespace hlv::server
