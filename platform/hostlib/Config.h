#pragma once
// What the host library reads from and tells the host's configuration.

#include <string>
#include <vector>
#include "platform/hostlib/Export.h"
#include "platform/net/TlsSettings.h"

namespace hlv {

// The application server's host name and port, as the host is configured
// now (read again at each connect). Throw std::runtime_error when the host
// has no server host configured or the port is not in 1..65535.
HLV_HOSTLIB_API std::string WebURL();
HLV_HOSTLIB_API int WebPort();
// How the connection to it is secured (TLS and the certificate check), as
// the host is configured now.
HLV_HOSTLIB_API TTlsSettings WebTls();

// Tells the host that these tables changed on the server.
HLV_HOSTLIB_API void AtualizaLocalCache(const std::vector<std::string>& tableNames);

}  // namespace hlv
