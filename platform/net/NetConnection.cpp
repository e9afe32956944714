#include "platform/net/NetConnection.h"

#include <algorithm>

namespace hlv {

TServerAnswer TAppServer::Call(const std::string& method, const std::vector<TParam>& args) {
    return connection_.CallMethod(method, args);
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
        std::vector<std::string> modules = channel_->ListModules();
        if (std::find(modules.begin(), modules.end(), serverName_) == modules.end())
            throw ModuleNotHosted(host_, port_, serverName_);
    } catch (...) {
        channel_->Close();
        throw;
    }
    module_ = serverName_;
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
