#pragma once
// Where the running program is, and where its sibling programs and modules are
// found: next to it when installed, or in their own folders of the build tree.

#include <optional>
#include <string>
#include <vector>
#include "platform/hosting/Export.h"

namespace hlv {

// Folder of the running executable (from /proc/self/exe).
HLV_HOSTING_API std::string ExecutableDir();

// The first of the candidates that exists as a file; candidates are tried as
// given (absolute, or relative to the executable's folder).
HLV_HOSTING_API std::optional<std::string> FindBeside(const std::vector<std::string>& candidates);

}  // namespace hlv
