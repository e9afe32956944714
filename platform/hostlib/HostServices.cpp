#include "platform/hostlib/HostServices.h"

#include <stdexcept>

#include "platform/hostlib/HostServicesInternal.h"

namespace hlv {

namespace {
IHostServices* currentHost = nullptr;
unsigned generation = 0;

std::optional<TCredentials> AskCurrentHost(const TLoginRequest& request) {
    if (!currentHost) return std::nullopt;
    return currentHost->AskLogin(request);
}

void TellCurrentHost(const std::string& server, const std::string& user) {
    if (currentHost) currentHost->LoginAccepted(server, user);
}

void Install(IHostServices* host) {
    currentHost = host;
    ++generation;
    // The connections' login question goes to the host while one is
    // installed, and the host hears which of its answers a server accepted.
    SetDefaultLoginHandler(host ? TLoginHandler(AskCurrentHost) : TLoginHandler());
    SetLoginAcceptedHandler(host ? TLoginAcceptedHandler(TellCurrentHost) : TLoginAcceptedHandler());
}
}  // namespace

std::optional<TCredentials> IHostServices::AskLogin(const TLoginRequest&) { return std::nullopt; }
void IHostServices::LoginAccepted(const std::string&, const std::string&) {}

unsigned detail::HostGeneration() { return generation; }

void SetHostServices(IHostServices* host) { Install(host); }

IHostServices& HostServices() {
    if (!currentHost) throw std::logic_error("No host services are installed");
    return *currentHost;
}

bool HasHostServices() { return currentHost != nullptr; }

THostServicesScope::THostServicesScope(IHostServices& host) : previous_(currentHost) { Install(&host); }

THostServicesScope::~THostServicesScope() { Install(previous_); }

}  // namespace hlv
