#include "platform/net/NetConnection.h"

#include <algorithm>

namespace hlv {

TServerAnswer TAppServer::Call(const std::string& method, const std::vector<TParam>& args) {
    return connection_.CallMethod(method, args);
}

namespace {

TLoginHandler& DefaultLoginSlot() {
    static TLoginHandler handler;
    return handler;
}

constexpr int kLoginAttempts = 3;

}  // namespace

TLoginHandler DefaultLoginHandler() { return DefaultLoginSlot(); }

TLoginHandler SetDefaultLoginHandler(TLoginHandler handler) {
    TLoginHandler previous = std::move(DefaultLoginSlot());
    DefaultLoginSlot() = std::move(handler);
    return previous;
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
    if (credentials_) {
        if (TryLogin(*credentials_)) return channel_->ListModules();
        credentials_.reset();
        problem = "Usuário ou senha inválidos.";
    } else {
        try {
            return channel_->ListModules();
        } catch (const ERpcError& e) {
            if (e.Code() != kRpcLoginRequired) throw;
        }
    }
    const TLoginHandler& ask = loginHandler_ ? loginHandler_ : DefaultLoginSlot();
    for (int attempt = 0; attempt < kLoginAttempts; ++attempt) {
        std::optional<TCredentials> given;
        if (ask) given = ask(TLoginRequest{EndpointText(host_, port_), lastUser_, problem});
        if (!given) {
            // The user gave up: after a refusal, the refusal is the reason.
            if (!problem.empty()) break;
            throw ENetError("O servidor de aplicação em " + EndpointText(host_, port_) +
                            " exige identificação do usuário.");
        }
        if (TryLogin(*given)) {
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
