#include "platform/hosting/ModuleInterface.h"

#include "platform/hosting/ExecutablePath.h"

// The private library folder of an installation, relative to the programs'
// folder (set by the build from the install layout).
#ifndef HLV_PKGLIBDIR_FROM_BINDIR
#define HLV_PKGLIBDIR_FROM_BINDIR "../lib/hlv30512"
#endif

namespace hlv {

TModule LoadScreenModule(const std::string& path) {
    TModule module(path);
    auto version = reinterpret_cast<TModuleInterfaceVersionFn>(module.FindSymbol(kModuleInterfaceVersionSymbol));
    if (!version)
        throw EModuleError("O módulo " + path +
                           " não informa a versão da sua interface e não pode ser usado por este programa.");
    const int found = version();
    if (found != kModuleInterfaceVersion)
        throw EModuleError("O módulo " + path + " é de outra versão (interface " + std::to_string(found) +
                           "; este programa usa a " + std::to_string(kModuleInterfaceVersion) +
                           ") e não pode ser usado. Instale o módulo e o programa da mesma versão.");
    return module;
}

std::string FindScreenModule() {
    auto found = FindBeside({"PKG_HLV30512.so", HLV_PKGLIBDIR_FROM_BINDIR "/PKG_HLV30512.so",
                             "../package/PKG_HLV30512.so", "../../package/PKG_HLV30512.so"});
    return found ? *found : std::string();
}

}  // namespace hlv
