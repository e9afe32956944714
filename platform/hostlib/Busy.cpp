#include "platform/hostlib/Busy.h"

#include <optional>

#include "platform/hostlib/HostServices.h"
#include "platform/hostlib/HostServicesInternal.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

namespace hlv {

namespace {

// The host generation the animation was shown for; empty when none is shown.
std::optional<unsigned> shownFor;

void Show(TComponent* mainWindow, int kind, const std::optional<std::string>& caption) {
    IHostServices& host = HostServices();
    const bool first = !ShowAviActive();
    host.ShowBusy(mainWindow, kind, caption);
    shownFor = detail::HostGeneration();
    if (first) host.SetCursor(THostCursor::crHourGlass);
}

}  // namespace

void ActiveShowAvi(TComponent* mainWindow, int kind) { Show(mainWindow, kind, std::nullopt); }

void ActiveShowAvi(TComponent* mainWindow, int kind, const std::string& caption) { Show(mainWindow, kind, caption); }

void DeactiveShowAvi() {
    if (!ShowAviActive()) return;
    shownFor.reset();
    IHostServices& host = HostServices();
    host.HideBusy();
    host.SetCursor(THostCursor::crDefault);
}

bool ShowAviActive() { return shownFor && *shownFor == detail::HostGeneration(); }

TBusyScope::TBusyScope(TBusyKind kind) { Show(kind); }

TBusyScope::TBusyScope(TBusyKind kind, const std::string& caption) { Show(kind, caption); }

TBusyScope::~TBusyScope() {
    if (!shown_) return;
    try {
        DeactiveShowAvi();
    } catch (...) {
        // Leaving the scope, often with a failure on its way to the user.
    }
}

void TBusyScope::Show(TBusyKind kind) {
    ActiveShowAvi(Application().MainForm(), static_cast<int>(kind));
    shown_ = true;
}

void TBusyScope::Show(TBusyKind kind, const std::string& caption) {
    ActiveShowAvi(Application().MainForm(), static_cast<int>(kind), caption);
    shown_ = true;
}

void TBusyScope::Hide() {
    shown_ = false;
    DeactiveShowAvi();
}

}  // namespace hlv
