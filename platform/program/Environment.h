#pragma once
// The process's environment as the programs read it: through a lookup, so
// that what depends on it (the number locale, configuration and data folders)
// is tested with an environment of the test's own.

#include <functional>
#include <optional>
#include <string>

#include "platform/program/Export.h"

namespace hlv {

// The environment as a lookup by variable name (nullopt: not set).
using TEnvironmentLookup = std::function<std::optional<std::string>(const std::string&)>;

// The lookup of this process's own environment, read at each call.
HLV_PROGRAM_API TEnvironmentLookup ProcessEnvironment();

}  // namespace hlv
