#include "platform/hostlib/HostServices.h"

#include <stdexcept>

namespace hlv {

namespace {
IHostServices* currentHost = nullptr;
}

void SetHostServices(IHostServices* host) { currentHost = host; }

IHostServices& HostServices() {
    if (!currentHost) throw std::logic_error("No host services are installed");
    return *currentHost;
}

bool HasHostServices() { return currentHost != nullptr; }

THostServicesScope::THostServicesScope(IHostServices& host) : previous_(currentHost) { currentHost = &host; }

THostServicesScope::~THostServicesScope() { currentHost = previous_; }

}  // namespace hlv
