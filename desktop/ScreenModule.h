#pragma once
// The screen module as the desktop loads it: dlopen, the package's
// initialization, the entry point IniProc, and the screen it created as a
// form. The module stays mapped until the process ends (the platform's
// process-wide registries may still hold code of it); Finalize frees a
// screen still open.

#include <string>

#include "platform/hosting/ModuleLoader.h"

namespace hlv {
class TForm;
}

namespace hlv::desktop {

class TScreenModule {
public:
    TScreenModule() = default;
    ~TScreenModule();
    TScreenModule(const TScreenModule&) = delete;
    TScreenModule& operator=(const TScreenModule&) = delete;

    // Loads the module, checks its interface version and runs its
    // initialization; throws EModuleError.
    void Load(const std::string& path);
    bool Loaded() const { return iniProc_ != nullptr; }
    const std::string& Path() const { return path_; }

    // The module's entry: creates the screen the first time, then restores
    // and shows it. Failures pass on to the caller.
    void IniProc();
    // The screen, or null while there is none.
    TForm* Screen() const;
    // Runs the package's finalization (which frees a screen still open).
    // Safe to call twice.
    void Finalize();

    // The module where the program's place says it is (FindScreenModule);
    // empty when not found.
    static std::string Find();

private:
    TModule module_;
    std::string path_;
    void (*iniProc_)() = nullptr;
    TForm* (*screen_)() = nullptr;
    bool finalized_ = true;
};

}  // namespace hlv::desktop
