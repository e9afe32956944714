#include "platform/net/NetError.h"

namespace hlv {

std::string EndpointText(const std::string& host, int port) {
    // An IPv6 literal is bracketed so the port stays readable.
    if (host.find(':') != std::string::npos) return "[" + host + "]:" + std::to_string(port);
    return host + ":" + std::to_string(port);
}

ENetError ConnectFailure(const std::string& host, int port, const std::string& detail) {
    return ENetError("O servidor de aplicação em " + EndpointText(host, port) +
                         " não responde. Verifique se ele está em execução, se o endereço e a porta configurados "
                         "estão corretos e se a rede permite a conexão; depois tente de novo.",
                     detail);
}

ENetError TlsFailure(const std::string& host, int port, const std::string& reason) {
    return ENetError("A conexão segura com o servidor de aplicação em " + EndpointText(host, port) +
                         " foi recusada: " + reason + ". Confira o certificado configurado; se o erro persistir, "
                         "avise o suporte.",
                     reason);
}

ENetError TransportFailure(const std::string& host, int port, const std::string& detail) {
    return ENetError("O servidor de aplicação em " + EndpointText(host, port) +
                         " parou de responder. Verifique se ele continua em execução e se a rede está "
                         "funcionando; depois tente de novo.",
                     detail);
}

ENetError InvalidAnswer(const std::string& host, int port, const std::string& detail) {
    return ENetError("Resposta inválida do servidor de aplicação (" + EndpointText(host, port) + "): " + detail);
}

ERpcError RpcFailure(const std::string& host, int port, const std::string& method, int code,
                     const std::string& message, const std::string& data) {
    std::string text = "O servidor de aplicação (" + EndpointText(host, port) + ") não conseguiu atender à chamada de \"" +
                       method + "\" (código " + std::to_string(code) +
                       "). Tente novamente; se o erro persistir, avise o suporte.";
    std::string detail = method + ": " + message + " (" + std::to_string(code) + ")";
    if (!data.empty()) detail += " - " + data;
    return ERpcError(text, code, message, detail);
}

ENetError ModuleNotHosted(const std::string& host, int port, const std::string& module) {
    return ENetError("O servidor de aplicação em " + EndpointText(host, port) + " não hospeda o módulo \"" + module +
                     "\".");
}

}  // namespace hlv
