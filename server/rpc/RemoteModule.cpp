#include "server/rpc/RemoteModule.h"

namespace hlv::server {

const RemoteMethod* RemoteModule::Find(std::string_view method) const {
    for (const auto& m : methods)
        if (m.name == method) return &m;
    return nullptr;
}

const RemoteMethod* FindQualified(const std::vector<RemoteModule>& modules, std::string_view qualified) {
    auto dot = qualified.rfind('.');
    if (dot == std::string_view::npos) return nullptr;
    std::string_view module = qualified.substr(0, dot);
    for (const auto& mod : modules)
        if (mod.name == module) return mod.Find(qualified.substr(dot + 1));
    return nullptr;
}

}  // namespace hlv::server
