#include "platform/net/RpcChannel.h"

#include <mutex>

#include "platform/net/JsonRpcChannel.h"

namespace hlv {

namespace {

std::mutex& FactoryMutex() {
    static std::mutex m;
    return m;
}

TChannelFactory& InstalledFactory() {
    static TChannelFactory f;
    return f;
}

}  // namespace

TChannelFactory DefaultChannelFactory() {
    std::lock_guard lock(FactoryMutex());
    if (InstalledFactory()) return InstalledFactory();
    return [] { return std::make_shared<TJsonRpcChannel>(); };
}

TChannelFactory SetDefaultChannelFactory(TChannelFactory factory) {
    std::lock_guard lock(FactoryMutex());
    TChannelFactory previous = std::move(InstalledFactory());
    InstalledFactory() = std::move(factory);
    return previous;
}

}  // namespace hlv
