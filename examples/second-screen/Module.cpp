// The module's entry points, the only symbols it shows (the rest is built
// with hidden visibility): what a host calls after LoadScreenModule
// (platform/hosting/ModuleInterface.h) has checked the interface version.
//
//   hlv_ModuleInterfaceVersion  int()         the host interface it is built for
//   IniProc                     void()        opens the screen: creates it the first time, then shows it
//   hlv_ScreenForm              hlv::TForm*() the screen, null while there is none
//   Finalize                    void()        before the host unloads the module: frees the screen
#include "Unidades.h"

#include "platform/hosting/ModuleInterface.h"

#define UNIDADES_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

unidades::TfrmUnidades* screen = nullptr;

}  // namespace

UNIDADES_EXPORT int hlv_ModuleInterfaceVersion() { return hlv::kModuleInterfaceVersion; }

UNIDADES_EXPORT void IniProc() {
    if (!screen) {
        auto* form = new unidades::TfrmUnidades();
        // Closing the screen frees it (its close action is caFree); the
        // next IniProc makes a new one.
        form->ReleaseHook = [](hlv::TForm& f) { delete &f; };
        form->AddDestroyListener([form](hlv::TComponent&) {
            if (screen == form) screen = nullptr;
        });
        try {
            form->DoCreate();
        } catch (...) {
            delete form;
            throw;
        }
        screen = form;
    }
    screen->SetWindowState(hlv::wsNormal);
    screen->Show();
}

UNIDADES_EXPORT hlv::TForm* hlv_ScreenForm() { return screen; }

UNIDADES_EXPORT void Finalize() { delete screen; }
