#pragma once
// What the module PKG_HLV30512 exports, for hosts that load it with dlopen.
// Every symbol has C linkage and its plain name:
//
//   IniProc             void()          opens the screen: creates it on the first
//                                       call, then restores and shows it
//   frmReceitaBruta     TfrmReceitaBruta*  the screen, null while there is none
//   hlv_ScreenForm      hlv::TForm*()   the same screen as the form a host drives
//   boIdCriado          bool            true while the screen created by IniProc exists
//   Initialize          void()          on load: runs the units' initialization
//   Finalize            void()          before unload: runs their finalization
//   GetPackageInfoTable const TPackageInfoTable*()  the units with their routines
//   Cli_hlv30512_Initialization, Cli_hlv30512_Finalization  the unit's routines
//   hlv_ModuleInterfaceVersion int()  the host interface the module is built for
//                                       (platform/hosting/ModuleInterface.h); a
//                                       host checks it before anything else
//
// A host reads the variables through their addresses:
//   auto** form = static_cast<TfrmReceitaBruta**>(dlsym(h, "frmReceitaBruta"));
//   bool* created = static_cast<bool*>(dlsym(h, "boIdCriado"));
// and, to drive the screen as a form without knowing its class, calls
// hlv_ScreenForm() rather than converting the pointer itself.
//
// The screen is a form of the host application: before the first IniProc
// the host names its main window with hlv::Application().SetMainForm (it may
// name none). See screen/Module.h for who frees the screen.

#ifdef __cplusplus
namespace hlv {
class TForm;
}
class TfrmReceitaBruta;
extern "C" {
#endif

struct TPackageUnitEntry {
    const char* Name;
    void (*Initialization)(void);
    void (*Finalization)(void);
};

struct TPackageInfoTable {
    int UnitCount;
    const struct TPackageUnitEntry* Units;
};

typedef void (*TIniProc)(void);
typedef void (*TPackageProc)(void);
typedef const struct TPackageInfoTable* (*TGetPackageInfoTable)(void);

#ifdef __cplusplus
}
#endif
