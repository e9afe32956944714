#pragma once
// The contract between a host and the screen module: the version of the
// interface both were built for, which the module exports and a host checks
// before it calls anything else of the module, and where a host finds the
// module when it is not named.

#include <string>

#include "platform/hosting/ModuleLoader.h"
#include "platform/hosting/Export.h"

namespace hlv {

// Raised whenever the module's entry points, or the platform types they hand
// over, change in a way an older host or module cannot follow.
inline constexpr int kModuleInterfaceVersion = 1;
// The module's export that gives its version: int hlv_ModuleInterfaceVersion().
inline constexpr const char kModuleInterfaceVersionSymbol[] = "hlv_ModuleInterfaceVersion";
using TModuleInterfaceVersionFn = int (*)();

// Loads the screen module at path and checks its interface version. Throws
// EModuleError when it cannot be loaded, exports no version, or exports
// another one; a refused module is unloaded before any of its code runs
// (beyond the loader's own constructors).
HLV_HOSTING_API TModule LoadScreenModule(const std::string& path);

// The screen module PKG_HLV30512.so where the program's own place says it is:
// beside the program, in the installed private library folder, or in the
// build tree's package folder. Empty when it is in none of them.
HLV_HOSTING_API std::string FindScreenModule();

}  // namespace hlv
