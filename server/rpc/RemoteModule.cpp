#include "server/rpc/RemoteModule.h"

namespace hlv::server {

const RemoteMethod* RemoteModule::Find(const std::string& method) const {
    for (const auto& m : methods)
        if (m.name == method) return &m;
    return nullptr;
}

}  // namespace hlv::server
