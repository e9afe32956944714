#pragma once
// A worker's request session: its own store and a JSON-RPC dispatcher on it.

#include <memory>
#include <vector>

#include "server/net/RequestSession.h"
#include "server/rpc/JsonRpc.h"

namespace hlv::server {

class RpcSession : public IRequestSession {
public:
    RpcSession(const std::vector<RemoteModule>& modules, std::unique_ptr<IStore> store, Authenticator& auth)
        : store_(std::move(store)), dispatcher_(modules, *store_, auth) {}

    std::optional<std::string> Handle(std::string_view line, rpc::CallContext& ctx) override {
        return dispatcher_.HandleLine(line, ctx);
    }

private:
    std::unique_ptr<IStore> store_;
    rpc::Dispatcher dispatcher_;
};

}  // namespace hlv::server
