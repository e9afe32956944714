#pragma once
// Where an application server is and how a client reaches it: the address,
// TLS with its certificate check, and the login. One value, so a program that
// opens connections of its own (the import, the report) points every one of
// them at the server the same way.

#include <optional>
#include <string>

#include "platform/net/NetConnection.h"
#include "platform/net/NetError.h"
#include "platform/net/TlsSettings.h"

namespace hlv {

struct TServerSettings {
    std::string host;
    int port = 0;
    TTlsSettings tls;
    // Tried first at every connect. None: when the server wants a login, the
    // connection's login handler (else the process's default) is asked.
    // Held in memory only; never written to a log.
    std::optional<TCredentials> credentials;

    // "HOST:PORT", as messages show it.
    std::string Address() const { return EndpointText(host, port); }
};

// Points the connection at the server: address, TLS and credentials, taking
// effect at its next connect.
inline void UseServer(TNetConnection& connection, const TServerSettings& settings) {
    connection.SetHost(settings.host);
    connection.SetPort(settings.port);
    connection.SetTls(settings.tls);
    connection.SetCredentials(settings.credentials);
}

}  // namespace hlv
