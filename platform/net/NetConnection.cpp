#include "platform/net/NetConnection.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace hlv {

TServerAnswer TAppServer::Call(const std::string& method, const std::vector<TParam>& args) {
    return connection_.CallMethod(method, args);
}

namespace {

// The process's login question, and the logins it gave that a server
// accepted ("HOST:PORT" -> credentials): the host's login, which every
// connection that asks this handler tries before asking again. Replacing the
// handler forgets them.
struct TDefaultLogin {
    std::mutex mutex;
    TLoginHandler handler;
    TLoginAcceptedHandler onAccepted;
    std::map<std::string, TCredentials> accepted;
};

TDefaultLogin& DefaultLogin() {
    static TDefaultLogin slot;
    return slot;
}

std::optional<TCredentials> AcceptedLogin(const std::string& server) {
    TDefaultLogin& d = DefaultLogin();
    std::lock_guard<std::mutex> lock(d.mutex);
    auto it = d.accepted.find(server);
    if (it == d.accepted.end()) return std::nullopt;
    return it->second;
}

void TellAccepted(const std::string& server, const std::string& user) {
    TLoginAcceptedHandler tell;
    {
        TDefaultLogin& d = DefaultLogin();
        std::lock_guard<std::mutex> lock(d.mutex);
        tell = d.onAccepted;
    }
    if (tell) tell(server, user);
}

void RememberLogin(const std::string& server, const std::optional<TCredentials>& credentials) {
    TDefaultLogin& d = DefaultLogin();
    std::lock_guard<std::mutex> lock(d.mutex);
    if (credentials) d.accepted[server] = *credentials;
    else d.accepted.erase(server);
}

constexpr int kLoginAttempts = 3;

}  // namespace

TLoginHandler DefaultLoginHandler() {
    TDefaultLogin& d = DefaultLogin();
    std::lock_guard<std::mutex> lock(d.mutex);
    return d.handler;
}

TLoginHandler SetDefaultLoginHandler(TLoginHandler handler) {
    TDefaultLogin& d = DefaultLogin();
    std::lock_guard<std::mutex> lock(d.mutex);
    TLoginHandler previous = std::move(d.handler);
    d.handler = std::move(handler);
    d.accepted.clear();
    return previous;
}

void SetLoginAcceptedHandler(TLoginAcceptedHandler handler) {
    TDefaultLogin& d = DefaultLogin();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.onAccepted = std::move(handler);
}

TNetConnection::TNetConnection(TComponent* owner, std::string name) : TComponent(owner, std::move(name)) {}

TNetConnection::~TNetConnection() {
    if (channel_) channel_->Close();
}

bool TNetConnection::Connected() { return channel_ && channel_->IsOpen(); }

void TNetConnection::SetConnected(bool on) {
    if (on) {
        if (!Connected()) Connect();
    } else if (channel_) {
        channel_->Close();
    }
}

void TNetConnection::SetChannel(std::shared_ptr<IRpcChannel> channel) {
    if (channel_) channel_->Close();
    channel_ = std::move(channel);
}

void TNetConnection::Connect() {
    // The host supplies the address here, so it is read afresh at every connect.
    if (beforeConnect_) beforeConnect_(this);

    if (host_.empty()) throw ENetError("O endereço do servidor de aplicação (Host) não foi informado.");
    if (port_ <= 0 || port_ > 65535)
        throw ENetError("A porta do servidor de aplicação é inválida: " + std::to_string(port_) + ".");
    if (serverName_.empty())
        throw ENetError("O módulo do servidor de aplicação (ServerName) não foi informado.");

    if (!channel_) {
        channel_ = DefaultChannelFactory()();
        if (!channel_) throw ENetError("Nenhum meio de comunicação com o servidor de aplicação está disponível.");
    }
    TEndpoint endpoint;
    endpoint.host = host_;
    endpoint.port = port_;
    endpoint.connectTimeout = connectTimeout_;
    endpoint.callTimeout = callTimeout_;
    endpoint.maxLineBytes = maxResponseBytes_;
    endpoint.tls = tls_;

    channel_->Open(endpoint);
    try {
        std::vector<std::string> modules = ModulesLoggingIn();
        if (std::find(modules.begin(), modules.end(), serverName_) == modules.end())
            throw ModuleNotHosted(host_, port_, serverName_);
    } catch (...) {
        channel_->Close();
        throw;
    }
    module_ = serverName_;
}

bool TNetConnection::TryLogin(const TCredentials& credentials) {
    lastUser_ = credentials.user;
    try {
        channel_->Login(credentials);
        return true;
    } catch (const ERpcError& e) {
        if (e.Code() == kRpcLoginFailed) return false;
        if (e.Code() == kRpcLoginThrottled)
            throw ENetError("Acesso temporariamente bloqueado por tentativas de identificação sem sucesso no servidor "
                            "de aplicação em " + EndpointText(host_, port_) + ". Tente de novo mais tarde.");
        throw;
    }
}

std::vector<std::string> TNetConnection::ModulesLoggingIn() {
    std::string problem;
    std::optional<TCredentials> refused;
    if (credentials_) {
        if (TryLogin(*credentials_)) return channel_->ListModules();
        refused = std::move(credentials_);
        credentials_.reset();
        problem = "Usuário ou senha inválidos.";
    } else {
        try {
            return channel_->ListModules();
        } catch (const ERpcError& e) {
            if (e.Code() != kRpcLoginRequired) throw;
        }
    }
    const std::string server = EndpointText(host_, port_);
    const bool hostLogin = !loginHandler_;
    if (hostLogin) {
        // The host's login, given to another connection to this server.
        std::optional<TCredentials> shared = AcceptedLogin(server);
        // Not the ones just refused again: each failed try counts against the user.
        if (shared && refused && shared->user == refused->user && shared->password == refused->password) {
            RememberLogin(server, std::nullopt);
            shared.reset();
        }
        if (shared) {
            if (TryLogin(*shared)) {
                credentials_ = std::move(shared);
                return channel_->ListModules();
            }
            RememberLogin(server, std::nullopt);
            problem = "Usuário ou senha inválidos.";
        }
    }
    const TLoginHandler ask = hostLogin ? DefaultLoginHandler() : loginHandler_;
    for (int attempt = 0; attempt < kLoginAttempts; ++attempt) {
        std::optional<TCredentials> given;
        if (ask) given = ask(TLoginRequest{server, lastUser_, problem});
        if (!given) {
            // The user gave up: after a refusal, the refusal is the reason.
            if (!problem.empty()) break;
            throw ENetError("O servidor de aplicação em " + server + " exige identificação do usuário.");
        }
        if (TryLogin(*given)) {
            if (hostLogin) {
                RememberLogin(server, given);
                TellAccepted(server, given->user);
            }
            credentials_ = std::move(given);
            return channel_->ListModules();
        }
        problem = "Usuário ou senha inválidos.";
    }
    throw ENetError("Usuário ou senha inválidos para o servidor de aplicação em " + EndpointText(host_, port_) + ".");
}

TServerAnswer TNetConnection::CallMethod(const std::string& method, const std::vector<TParam>& args) {
    if (observer_) observer_(method, args);
    if (method.empty()) throw ENetError("O nome do método do servidor de aplicação não foi informado.");
    if (!Connected()) Connect();

    TServerReply reply = channel_->Call(module_ + "." + method, args);
    for (const auto& [index, value] : reply.byRef)
        if (index < args.size()) args[index].WriteBack(value);
    if (!reply.ok && throwException_) throw EServerRefusal(reply.message);
    return TServerAnswer{reply.ok, std::move(reply.message), std::move(reply.data)};
}

}  // namespace hlv
