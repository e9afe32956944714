#include "platform/hostlib/HostServices.h"

#include <stdexcept>

#include "platform/hostlib/HostServicesInternal.h"

namespace hlv {

namespace {
IHostServices* currentHost = nullptr;
unsigned generation = 0;

void Install(IHostServices* host) {
    currentHost = host;
    ++generation;
}
}  // namespace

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
