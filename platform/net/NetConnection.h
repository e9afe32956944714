#pragma once
// TNetConnection: the socket connection to the application server that a
// screen owns. Connecting runs BeforeConnect (where the host supplies Host
// and Port), opens the link and checks that the server hosts ServerName;
// methods of that module are then called by name through AppServer().

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/Component.h"
#include "platform/data/Packet.h"
#include "platform/net/NetError.h"
#include "platform/net/Param.h"
#include "platform/net/RpcChannel.h"
#include "platform/net/Export.h"

namespace hlv {

// The answer of a module method: accepted (ok, maybe with a data packet) or
// refused (not ok, with the server's message for the user).
struct HLV_NET_API TServerAnswer {
    bool ok = true;
    std::string message;
    std::optional<DataPacket> data;
};

class TNetConnection;

// Late-bound calls on the remote module: AppServer().Call("GetEmpresa", {"01"}).
class HLV_NET_API TAppServer {
public:
    explicit TAppServer(TNetConnection& connection) : connection_(connection) {}
    TServerAnswer Call(const std::string& method, const std::vector<TParam>& args = {});

private:
    TNetConnection& connection_;
};

// What a connection asks the host when the server wants a login.
struct HLV_NET_API TLoginRequest {
    std::string server;   // "HOST:PORT"
    std::string user;     // the user name tried last, to offer again; may be empty
    std::string problem;  // why it is asked again ("Usuário ou senha inválidos."); empty the first time
};
// Answers the credentials to try, or nullopt when the user gave up.
using TLoginHandler = std::function<std::optional<TCredentials>(const TLoginRequest&)>;

// The handler of connections that have none of their own (the host library
// installs one that asks the host); empty by default. Set returns the old one.
// The credentials this handler gave and a server accepted are the host's
// login for that server ("HOST:PORT"): another connection that would ask this
// handler tries them first, and asks only when they are refused. They are
// held in memory only, and forgotten when the handler is replaced.
HLV_NET_API TLoginHandler DefaultLoginHandler();
HLV_NET_API TLoginHandler SetDefaultLoginHandler(TLoginHandler handler);
// Told the server ("HOST:PORT") and the user each time a server accepts
// credentials the default handler gave (not when it refuses them); empty by
// default. The host library installs one that tells the host.
using TLoginAcceptedHandler = std::function<void(const std::string& server, const std::string& user)>;
HLV_NET_API void SetLoginAcceptedHandler(TLoginAcceptedHandler handler);

class HLV_NET_API TNetConnection : public TComponent {
public:
    using TBeforeConnectEvent = std::function<void(TObject* Sender)>;
    using TCallObserver = std::function<void(const std::string& method, const std::vector<TParam>& args)>;

    explicit TNetConnection(TComponent* owner = nullptr, std::string name = {});
    ~TNetConnection() override;

    const std::string& Host() const { return host_; }
    void SetHost(std::string host) { host_ = std::move(host); }
    int Port() const { return port_; }
    void SetPort(int port) { port_ = port; }
    // The remote module, e.g. "HLV30512.rdmReceitaBruta". A change takes
    // effect at the next connect.
    const std::string& ServerName() const { return serverName_; }
    void SetServerName(std::string name) { serverName_ = std::move(name); }
    // False (the default): a refused answer is returned with ok false, for
    // the caller's CheckResultServ. True: the call raises EServerRefusal with
    // the server's message instead. Transport and protocol failures raise
    // ENetError either way.
    bool ThrowException() const { return throwException_; }
    void SetThrowException(bool on) { throwException_ = on; }

    // True while the link is open. A link found broken reads as closed.
    bool Connected();
    // true: connects unless connected (BeforeConnect first, every time); throws
    // ENetError and stays closed on failure. false: closes the link.
    void SetConnected(bool on);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    const TBeforeConnectEvent& BeforeConnect() const { return beforeConnect_; }
    void SetBeforeConnect(TBeforeConnectEvent handler) { beforeConnect_ = std::move(handler); }

    // Called with the method name (without the module) and the arguments
    // before every module method call, also one that then fails.
    void SetCallObserver(TCallObserver observer) { observer_ = std::move(observer); }

    // Per-connection limits (defaults: 5 s to connect, 30 s per call, 64 MiB
    // per response line). They apply from the next connect.
    std::chrono::milliseconds ConnectTimeout() const { return connectTimeout_; }
    void SetConnectTimeout(std::chrono::milliseconds t) { connectTimeout_ = t; }
    std::chrono::milliseconds CallTimeout() const { return callTimeout_; }
    void SetCallTimeout(std::chrono::milliseconds t) { callTimeout_ = t; }
    std::size_t MaxResponseBytes() const { return maxResponseBytes_; }
    void SetMaxResponseBytes(std::size_t n) { maxResponseBytes_ = n; }

    // TLS to the server and how its certificate is checked (a CA file or a
    // pinned SHA-256 fingerprint); off by default. Applies from the next connect.
    const TTlsSettings& Tls() const { return tls_; }
    void SetTls(TTlsSettings tls) { tls_ = std::move(tls); }

    // Logging in on a server that authenticates its users (system.login,
    // docs/wire-protocol.md §3a). Credentials given here are tried first at
    // every connect; without them, or when they are refused, the login handler
    // (this connection's; else the host's login for this server, if any, and
    // then DefaultLoginHandler()) is asked, up to three times. The credentials of the last accepted login are kept, in memory
    // only, for the reconnects that follow.
    const std::optional<TCredentials>& Credentials() const { return credentials_; }
    void SetCredentials(std::optional<TCredentials> credentials) { credentials_ = std::move(credentials); }
    void SetLoginHandler(TLoginHandler handler) { loginHandler_ = std::move(handler); }

    // The transport; by default the one DefaultChannelFactory() makes at the
    // first connect. Replacing it closes the current link.
    void SetChannel(std::shared_ptr<IRpcChannel> channel);

    TAppServer& AppServer() { return appServer_; }

    // Calls METHOD of the module, connecting first when the link is closed or
    // broken. Throws ENetError (ERpcError for a JSON-RPC error answer).
    TServerAnswer CallMethod(const std::string& method, const std::vector<TParam>& args);

private:
    void Connect();
    // The module list, logging in first when the server wants it.
    std::vector<std::string> ModulesLoggingIn();
    // Tries the credentials; false when the server refused them.
    bool TryLogin(const TCredentials& credentials);

    std::string host_;
    int port_ = 0;
    std::string serverName_;
    std::string module_;  // ServerName as checked at the last connect
    bool throwException_ = false;
    TBeforeConnectEvent beforeConnect_;
    TCallObserver observer_;
    std::chrono::milliseconds connectTimeout_{5000};
    std::chrono::milliseconds callTimeout_{30000};
    std::size_t maxResponseBytes_ = 64u * 1024u * 1024u;
    TTlsSettings tls_;
    std::optional<TCredentials> credentials_;
    std::string lastUser_;
    TLoginHandler loginHandler_;
    std::shared_ptr<IRpcChannel> channel_;
    TAppServer appServer_{*this};
};

}  // namespace hlv
