#pragma once
// The user's folders of the XDG base directories, as every program of the
// product finds them: the settings under $XDG_CONFIG_HOME, the data (the
// databases) under $XDG_DATA_HOME.

#include <string>

#include "platform/program/Environment.h"
#include "platform/program/Export.h"

namespace hlv {

enum class EUserDir {
    Config,  // $XDG_CONFIG_HOME, else ~/.config
    Data,    // $XDG_DATA_HOME, else ~/.local/share
};

// The folder: the XDG variable when it holds an absolute path (a relative or
// empty one is ignored, as the XDG base directory rules ask), else its
// default under $HOME. Throws EUsageError when neither gives a folder.
HLV_PROGRAM_API std::string UserDir(EUserDir which, const TEnvironmentLookup& env);

// The product's own folder in it: UserDir(...) + "/hlv30512".
HLV_PROGRAM_API std::string ProductUserDir(EUserDir which, const TEnvironmentLookup& env);

}  // namespace hlv
