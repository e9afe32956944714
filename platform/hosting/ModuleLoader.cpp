#include "platform/hosting/ModuleLoader.h"

#include <dlfcn.h>

#include <utility>

namespace hlv {

TModule::TModule(const std::string& path) : path_(path) {
    // RTLD_GLOBAL so the module and the host share one copy of the platform
    // libraries' process-wide state.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle_) {
        const char* why = dlerror();
        throw EModuleError("Não foi possível carregar o módulo " + path + ": " + (why ? why : "motivo desconhecido"));
    }
}

TModule::~TModule() { Unload(); }

TModule::TModule(TModule&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {}

TModule& TModule::operator=(TModule&& other) noexcept {
    if (this != &other) {
        Unload();
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
    }
    return *this;
}

void* TModule::FindSymbol(const std::string& name) const {
    if (!handle_) return nullptr;
    dlerror();
    return dlsym(handle_, name.c_str());
}

void* TModule::Symbol(const std::string& name) const {
    if (!handle_) throw EModuleError("Nenhum módulo carregado ao procurar " + name);
    void* p = FindSymbol(name);
    if (!p) throw EModuleError("O módulo " + path_ + " não exporta " + name);
    return p;
}

void TModule::Unload() {
    if (handle_) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

}  // namespace hlv
