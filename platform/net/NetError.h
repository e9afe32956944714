#pragma once
// Failures of the connection to the application server. Transport and
// protocol faults raise ENetError (a JSON-RPC error answer raises its
// subclass ERpcError); an application-level refusal is an answer, not an
// exception, unless the connection's ThrowException asks for EServerRefusal.

#include <stdexcept>
#include <string>
#include "platform/data/DataError.h"
#include "platform/net/Export.h"

namespace hlv {

class HLV_NET_API ENetError : public EUserError {
public:
    using EUserError::EUserError;
};

// The server answered the request with a JSON-RPC error object.
class HLV_NET_API ERpcError : public ENetError {
public:
    ERpcError(const std::string& what, int code, std::string serverMessage, std::string detail = {})
        : ENetError(what, std::move(detail)), code_(code), serverMessage_(std::move(serverMessage)) {}
    int Code() const { return code_; }
    const std::string& ServerMessage() const { return serverMessage_; }

private:
    int code_;
    std::string serverMessage_;
};

// A refused answer raised by the connection itself (ThrowException true).
// what() is the server's message for the user.
class HLV_NET_API EServerRefusal : public EUserError {
public:
    using EUserError::EUserError;
};

// The server's JSON-RPC error codes of a login (docs/wire-protocol.md §3a).
inline constexpr int kRpcLoginRequired = -32010;
inline constexpr int kRpcLoginFailed = -32011;
inline constexpr int kRpcLoginThrottled = -32012;

// "HOST:PORT" as the messages show it.
HLV_NET_API std::string EndpointText(const std::string& host, int port);

// The server could not be reached: "O servidor de aplicação em HOST:PORT
// não responde." and what to check; the cause (refused, timed out, unknown
// host) is the detail.
HLV_NET_API ENetError ConnectFailure(const std::string& host, int port, const std::string& detail);
// The server stopped answering during a call (the link closed, timed out):
// "O servidor de aplicação em HOST:PORT parou de responder." and what to do;
// the cause is the detail.
HLV_NET_API ENetError TransportFailure(const std::string& host, int port, const std::string& detail);
// The server's certificate failed the check (or the TLS settings are wrong):
// "A conexão segura com o servidor de aplicação em HOST:PORT foi recusada:
// REASON" and what to do; REASON is also the detail.
HLV_NET_API ENetError TlsFailure(const std::string& host, int port, const std::string& reason);
// "Resposta inválida do servidor de aplicação (HOST:PORT): DETAIL"
HLV_NET_API ENetError InvalidAnswer(const std::string& host, int port, const std::string& detail);
// "O servidor de aplicação (HOST:PORT) não conseguiu atender à chamada de
// "METHOD" (código N). Tente novamente; se o erro persistir, avise o suporte."
// The server's own MESSAGE and DATA (protocol English, database texts) are
// the Detail(), for the log only.
HLV_NET_API ERpcError RpcFailure(const std::string& host, int port, const std::string& method, int code,
                                 const std::string& message, const std::string& data = {});
// "O servidor de aplicação em HOST:PORT não hospeda o módulo "MODULE"."
HLV_NET_API ENetError ModuleNotHosted(const std::string& host, int port, const std::string& module);

}  // namespace hlv
