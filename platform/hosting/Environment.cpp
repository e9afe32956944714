#include "platform/hosting/Environment.h"

#include <cstdlib>

namespace hlv {

TEnvironmentLookup ProcessEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
}

}  // namespace hlv
