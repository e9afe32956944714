#pragma once
// The environment as the programs read it: through a lookup, so that tests
// can give one of their own.

#include <functional>
#include <optional>
#include <string>

#include "platform/program/Export.h"

namespace hlv {

// The environment as a lookup by variable name (nullopt: not set).
using TEnvironmentLookup = std::function<std::optional<std::string>(const std::string&)>;

// The process's own environment.
HLV_PROGRAM_API TEnvironmentLookup ProcessEnvironment();

}  // namespace hlv
