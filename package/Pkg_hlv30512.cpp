// The loadable module: the entry point, the two exported variables, the
// package's load, unload and information exports, and the interface version
// hosts check first. Nothing else leaves the module (exports.map).
#include "package/Pkg_hlv30512.h"

#include "platform/hosting/ModuleInterface.h"
#include "platform/ui/Form.h"
#include "screen/Cli_hlv30512.h"
#include "screen/Module.h"

#define HLV_EXPORT __attribute__((visibility("default")))

// The version this module is built for; a test builds one that claims another.
#ifndef HLV_MODULE_INTERFACE_VERSION
#define HLV_MODULE_INTERFACE_VERSION hlv::kModuleInterfaceVersion
#endif

extern "C" {

HLV_EXPORT TfrmReceitaBruta* frmReceitaBruta = nullptr;
HLV_EXPORT bool boIdCriado = false;

HLV_EXPORT void IniProc() { hlv30512::IniProc(frmReceitaBruta, boIdCriado); }

HLV_EXPORT hlv::TForm* hlv_ScreenForm() { return frmReceitaBruta; }

HLV_EXPORT int hlv_ModuleInterfaceVersion() { return HLV_MODULE_INTERFACE_VERSION; }

}  // extern "C"

namespace {
// Initialization of a load runs once, however often the loader calls it.
bool unitInitialized = false;
}  // namespace

extern "C" {

HLV_EXPORT void Cli_hlv30512_Initialization() {
    if (unitInitialized) return;
    unitInitialized = true;
    boIdCriado = false;
}

// A screen still open when the module goes would run code that is no longer
// there: it is freed first (which also resets the two variables).
HLV_EXPORT void Cli_hlv30512_Finalization() {
    if (!unitInitialized) return;
    unitInitialized = false;
    hlv30512::DestroyScreen(frmReceitaBruta);
    boIdCriado = false;
}

static const TPackageUnitEntry kUnits[] = {
    {"Cli_hlv30512", &Cli_hlv30512_Initialization, &Cli_hlv30512_Finalization},
};
static const TPackageInfoTable kPackageInfo = {1, kUnits};

HLV_EXPORT const TPackageInfoTable* GetPackageInfoTable() { return &kPackageInfo; }

HLV_EXPORT void Initialize() {
    for (int i = 0; i < kPackageInfo.UnitCount; ++i)
        if (kPackageInfo.Units[i].Initialization) kPackageInfo.Units[i].Initialization();
}

HLV_EXPORT void Finalize() {
    for (int i = kPackageInfo.UnitCount - 1; i >= 0; --i)
        if (kPackageInfo.Units[i].Finalization) kPackageInfo.Units[i].Finalization();
}

}  // extern "C"
