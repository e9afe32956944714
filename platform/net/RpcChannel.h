#pragma once
// The transport behind TNetConnection: opens a link to a server, asks which
// modules it hosts and calls a module method. The TCP JSON-RPC channel is the
// real one; FakeAppServer (hlv_net_testing) provides an in-process one for tests.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/Packet.h"
#include "platform/net/Param.h"
#include "platform/net/TlsSettings.h"
#include "platform/net/Export.h"

namespace hlv {

struct HLV_NET_API TEndpoint {
    std::string host;
    int port = 0;
    // Opening the link and asking for the module list, together.
    std::chrono::milliseconds connectTimeout{5000};
    // One method call, from sending the request to the last byte of its answer.
    std::chrono::milliseconds callTimeout{30000};
    // Longest response line accepted, newline excluded.
    std::size_t maxLineBytes = 64u * 1024u * 1024u;
    TTlsSettings tls;
};

// What the server answered to a module method call.
struct HLV_NET_API TServerReply {
    bool ok = true;
    std::string message;              // the refusal's text for the user
    std::optional<DataPacket> data;   // absent when the server sent no data
    std::map<std::size_t, Value> byRef;  // 0-based argument index -> new value
};

// Who logs in (system.login) on a server that authenticates its users.
struct HLV_NET_API TCredentials {
    std::string user;
    std::string password;
};

class HLV_NET_API IRpcChannel {
public:
    virtual ~IRpcChannel() = default;
    // Opens the link; throws ENetError. An open channel is closed first.
    virtual void Open(const TEndpoint& endpoint) = 0;
    virtual void Close() = 0;
    // False once closed or once the link is known to be broken; a channel
    // closes itself after any failure that leaves the link unusable.
    virtual bool IsOpen() = 0;
    // "system.listModules"; throws ENetError.
    virtual std::vector<std::string> ListModules() = 0;
    // "system.login"; throws ENetError (ERpcError with the server's code when
    // the login is refused).
    virtual void Login(const TCredentials& credentials) = 0;
    // Calls "<module>.<method>"; throws ENetError (ERpcError for a JSON-RPC
    // error answer). A refusal is a reply with ok false.
    virtual TServerReply Call(const std::string& qualifiedMethod, const std::vector<TParam>& args) = 0;
};

using TChannelFactory = std::function<std::shared_ptr<IRpcChannel>()>;

// The factory a connection uses when none was given to it: the TCP JSON-RPC
// channel unless replaced (a test harness can plug a fake server in for
// connections it cannot reach before they connect).
HLV_NET_API TChannelFactory DefaultChannelFactory();
// Installs a factory (empty: back to TCP) and returns the one it replaced.
HLV_NET_API TChannelFactory SetDefaultChannelFactory(TChannelFactory factory);

// Installs a default factory for its lifetime.
class HLV_NET_API TDefaultChannelScope {
public:
    explicit TDefaultChannelScope(TChannelFactory factory) : previous_(SetDefaultChannelFactory(std::move(factory))) {}
    ~TDefaultChannelScope() { SetDefaultChannelFactory(std::move(previous_)); }
    TDefaultChannelScope(const TDefaultChannelScope&) = delete;
    TDefaultChannelScope& operator=(const TDefaultChannelScope&) = delete;

private:
    TChannelFactory previous_;
};

}  // namespace hlv
