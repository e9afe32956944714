#include "platform/hostlib/Config.h"

#include <stdexcept>

#include "platform/hostlib/HostServices.h"
#include "platform/hostlib/StrUtils.h"

namespace hlv {

std::string WebURL() {
    std::string host = AllTrim(HostServices().Configuration().serverHost);
    if (host.empty()) throw std::runtime_error("The host configuration names no application server host");
    return host;
}

int WebPort() {
    int port = HostServices().Configuration().serverPort;
    if (port < 1 || port > 65535)
        throw std::runtime_error("The host configuration gives an invalid application server port: " +
                                 std::to_string(port));
    return port;
}

TTlsSettings WebTls() { return HostServices().Configuration().tls; }

void AtualizaLocalCache(const std::vector<std::string>& tableNames) { HostServices().RefreshLocalCache(tableNames); }

}  // namespace hlv
