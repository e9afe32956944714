#pragma once
// The real transport: JSON-RPC 2.0 over TCP, one message per line, one
// request in flight at a time, answers matched by id.

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/net/LineSocket.h"
#include "platform/net/NetError.h"
#include "platform/net/RpcChannel.h"
#include "platform/net/Export.h"

namespace hlv {

class HLV_NET_API TJsonRpcChannel : public IRpcChannel {
public:
    void Open(const TEndpoint& endpoint) override;
    void Close() override;
    bool IsOpen() override;
    std::vector<std::string> ListModules() override;
    void Login(const TCredentials& credentials) override;
    TServerReply Call(const std::string& qualifiedMethod, const std::vector<TParam>& args) override;

private:
    // Sends one request and waits for its answer until the deadline; returns
    // the result. A transport or framing fault closes the link; while
    // connecting (the module list) a transport fault is a server that does
    // not answer, later one that stopped answering.
    nlohmann::json Request(const std::string& method, const nlohmann::json& params,
                           TLineSocket::Clock::time_point deadline, bool connecting = false);
    ENetError CannotSend(const std::string& method, const std::string& detail) const;

    TEndpoint endpoint_;
    TLineSocket socket_;
    std::int64_t nextId_ = 1;
    // Set by Open: the module list asked right after it shares the connect timeout.
    std::optional<TLineSocket::Clock::time_point> openDeadline_;
};

}  // namespace hlv
