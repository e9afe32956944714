#include "screen/Module.h"

#include <memory>

#include "platform/hostlib/HostServices.h"
#include "platform/ui/Application.h"
#include "screen/Cli_hlv30512.h"

using namespace hlv;

namespace hlv30512 {
namespace {

void SetHostCursor(THostCursor cursor) {
    if (HasHostServices()) HostServices().SetCursor(cursor);
}

// Restores the default cursor however the entry ends.
struct CursorGuard {
    CursorGuard() { SetHostCursor(THostCursor::crHourGlass); }
    ~CursorGuard() {
        try {
            SetHostCursor(THostCursor::crDefault);
        } catch (...) {
            // A host that cannot set its cursor must not turn a failure into a crash.
        }
    }
};

TfrmReceitaBruta* NewScreen(TfrmReceitaBruta*& form, bool& created) {
    TForm* mainForm = Application().MainForm();
    auto* screen = new TfrmReceitaBruta(mainForm);

    // Whichever way the screen goes, the module forgets it.
    auto alive = std::make_shared<bool>(true);
    screen->AddDestroyListener([&form, &created, alive, screen](TComponent&) {
        *alive = false;
        if (form == screen) {
            form = nullptr;
            created = false;
        }
    });
    screen->ReleaseHook = [](TForm& f) { delete &f; };
    if (mainForm) {
        mainForm->AddDestroyListener([alive, screen](TComponent&) {
            if (*alive) delete screen;
        });
    }
    return screen;
}

}  // namespace

void IniProc(TfrmReceitaBruta*& form, bool& created) {
    CursorGuard cursor;
    if (!created) {
        TfrmReceitaBruta* screen = NewScreen(form, created);
        form = screen;
        try {
            screen->DoCreate();
        } catch (...) {
            form = nullptr;
            delete screen;
            throw;
        }
        created = true;
    }
    form->SetWindowState(wsNormal);
    form->Show();
}

void DestroyScreen(TfrmReceitaBruta*& form) {
    delete form;
    form = nullptr;
}

}  // namespace hlv30512
