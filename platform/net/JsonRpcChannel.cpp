#include "platform/net/JsonRpcChannel.h"

#include "platform/net/JsonRpcCodec.h"
#include "platform/net/NetError.h"

namespace hlv {

using Clock = TLineSocket::Clock;

ENetError TJsonRpcChannel::CannotSend(const std::string& method, const std::string& detail) const {
    // Nothing was written: the link stays as it was.
    return ENetError("Não foi possível enviar a chamada de \"" + method + "\" ao servidor de aplicação (" +
                     EndpointText(endpoint_.host, endpoint_.port) + "): " + detail);
}

void TJsonRpcChannel::Open(const TEndpoint& endpoint) {
    Close();
    endpoint_ = endpoint;
    const auto deadline = Clock::now() + endpoint.connectTimeout;
    try {
        socket_.Connect(endpoint.host, endpoint.port, deadline, endpoint.tls);
    } catch (const TTlsCheckError& e) {
        throw TlsFailure(endpoint.host, endpoint.port, e.what());
    } catch (const TSocketError& e) {
        throw ConnectFailure(endpoint.host, endpoint.port, e.what());
    }
    openDeadline_ = deadline;
}

void TJsonRpcChannel::Close() {
    socket_.Close();
    openDeadline_.reset();
}

bool TJsonRpcChannel::IsOpen() {
    if (socket_.IsOpen() && socket_.PeerGone()) Close();
    return socket_.IsOpen();
}

std::vector<std::string> TJsonRpcChannel::ListModules() {
    const auto deadline = openDeadline_ ? *openDeadline_ : Clock::now() + endpoint_.connectTimeout;
    openDeadline_.reset();
    nlohmann::json result = Request("system.listModules", nlohmann::json::array(), deadline, true);
    try {
        return DecodeModuleList(result);
    } catch (const TProtocolError& e) {
        throw InvalidAnswer(endpoint_.host, endpoint_.port, e.what());
    }
}

void TJsonRpcChannel::Login(const TCredentials& credentials) {
    // The login shares the connect timeout, counted from now: the host may
    // have asked the user for the password in between.
    openDeadline_.reset();
    Request("system.login", nlohmann::json::array({credentials.user, credentials.password}),
            Clock::now() + endpoint_.connectTimeout);
}

TServerReply TJsonRpcChannel::Call(const std::string& qualifiedMethod, const std::vector<TParam>& args) {
    openDeadline_.reset();
    std::string params;
    try {
        params = EncodeParamsText(args);
    } catch (const TProtocolError& e) {
        throw CannotSend(qualifiedMethod, e.what());
    }
    const std::int64_t id = NextId();
    std::string line;
    try {
        line = EncodeRequestText(id, qualifiedMethod, params);
    } catch (const TProtocolError& e) {
        throw CannotSend(qualifiedMethod, e.what());
    }
    PacketLimits limits;
    limits.maxBytes = endpoint_.maxLineBytes;
    // The answer as the server writes it is read straight into the reply;
    // any other line is read the general way below.
    std::optional<TServerReply> direct;
    nlohmann::json result = Exchange(qualifiedMethod, line, id, Clock::now() + endpoint_.callTimeout, false,
                                     [&](const std::string& answer) {
                                         std::optional<TModuleResponse> r = ReadModuleResponse(answer, args, limits);
                                         if (!r) return TDirect::NotTaken;
                                         // An answer to an earlier, abandoned request.
                                         if (r->id != id) return TDirect::Skip;
                                         direct = std::move(r->reply);
                                         return TDirect::Taken;
                                     });
    if (direct) return std::move(*direct);
    try {
        return DecodeModuleResult(result, args, limits);
    } catch (const TProtocolError& e) {
        // The line itself was a well-formed answer, so the link stays usable.
        throw InvalidAnswer(endpoint_.host, endpoint_.port, "\"" + qualifiedMethod + "\": " + e.what());
    }
}

std::int64_t TJsonRpcChannel::NextId() {
    if (!socket_.IsOpen()) throw TransportFailure(endpoint_.host, endpoint_.port, "a conexão não está aberta");
    return nextId_++;
}

nlohmann::json TJsonRpcChannel::Request(const std::string& method, const nlohmann::json& params,
                                        Clock::time_point deadline, bool connecting) {
    const std::int64_t id = NextId();
    std::string line;
    try {
        line = EncodeRequest(id, method, params);
    } catch (const TProtocolError& e) {
        throw CannotSend(method, e.what());
    }
    return Exchange(method, line, id, deadline, connecting, nullptr);
}

nlohmann::json TJsonRpcChannel::Exchange(const std::string& method, const std::string& line, std::int64_t id,
                                         Clock::time_point deadline, bool connecting, const TDirectReader& direct) {
    const std::string& host = endpoint_.host;
    const int port = endpoint_.port;
    try {
        socket_.SendLine(line, deadline);
        for (;;) {
            const std::string answer = socket_.ReadLine(deadline, endpoint_.maxLineBytes);
            if (direct) {
                const TDirect d = direct(answer);
                if (d == TDirect::Taken) return nullptr;
                if (d == TDirect::Skip) continue;
            }
            std::optional<TRpcResponse> r = DecodeResponse(answer);
            if (!r) continue;                       // not a response: skip it
            if (r->id && *r->id != id) continue;    // an answer to an earlier, abandoned request
            if (r->isError) throw RpcFailure(host, port, method, r->errorCode, r->errorMessage, r->errorData);
            if (!r->id) throw TProtocolError("resposta com \"id\" nulo");
            return std::move(r->result);
        }
    } catch (const TSocketError& e) {
        Close();
        if (connecting) throw ConnectFailure(host, port, e.what());
        throw TransportFailure(host, port, e.what());
    } catch (const TProtocolError& e) {
        Close();
        throw InvalidAnswer(host, port, e.what());
    }
}

}  // namespace hlv
