#pragma once
// The real transport: JSON-RPC 2.0 over TCP, one message per line, one
// request in flight at a time, answers matched by id.

#include <cstdint>
#include <functional>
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
    // What a reader made of an answer line offered to it first.
    enum class TDirect { NotTaken, Skip, Taken };
    using TDirectReader = std::function<TDirect(const std::string& line)>;

    // The id of the next request; throws ENetError when the link is closed.
    std::int64_t NextId();
    // Sends one request and waits for its answer until the deadline; returns
    // the result.
    nlohmann::json Request(const std::string& method, const nlohmann::json& params,
                           TLineSocket::Clock::time_point deadline, bool connecting = false);
    // Sends the request line of `id` and reads lines until its answer. Each
    // line goes first to `direct` (when given): Taken ends the exchange (the
    // result is then null), Skip reads the next line, NotTaken reads this one
    // the general way. A transport or framing fault closes the link; while
    // connecting (the module list) a transport fault is a server that does
    // not answer, later one that stopped answering.
    nlohmann::json Exchange(const std::string& method, const std::string& line, std::int64_t id,
                            TLineSocket::Clock::time_point deadline, bool connecting, const TDirectReader& direct);
    ENetError CannotSend(const std::string& method, const std::string& detail) const;

    TEndpoint endpoint_;
    TLineSocket socket_;
    std::int64_t nextId_ = 1;
    // Set by Open: the module list asked right after it shares the connect timeout.
    std::optional<TLineSocket::Clock::time_point> openDeadline_;
};

}  // namespace hlv
