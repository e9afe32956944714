#include "desktop/ScreenModule.h"

#include <vector>

#include "platform/hosting/ModuleInterface.h"

namespace hlv::desktop {

TScreenModule::~TScreenModule() { Finalize(); }

std::string TScreenModule::Find() {
    return FindScreenModule();
}

void TScreenModule::Load(const std::string& path) {
    TModule m = LoadScreenModule(path);
    auto ini = m.Function<void (*)()>("IniProc");
    auto screen = m.Function<TForm* (*)()>("hlv_ScreenForm");
    module_ = std::move(m);
    path_ = path;
    iniProc_ = ini;
    screen_ = screen;
    if (auto init = reinterpret_cast<void (*)()>(module_.FindSymbol("Initialize"))) init();
    finalized_ = false;
}

void TScreenModule::IniProc() {
    if (!iniProc_) throw EModuleError("the screen module is not loaded");
    iniProc_();
}

TForm* TScreenModule::Screen() const { return screen_ ? screen_() : nullptr; }

void TScreenModule::Finalize() {
    if (finalized_ || !module_.Loaded()) return;
    finalized_ = true;
    if (auto fini = reinterpret_cast<void (*)()>(module_.FindSymbol("Finalize"))) fini();
    iniProc_ = nullptr;
    screen_ = nullptr;
    // Kept mapped until the process ends; see the header.
    static auto* kept = new std::vector<TModule>();
    kept->push_back(std::move(module_));
}

}  // namespace hlv::desktop
