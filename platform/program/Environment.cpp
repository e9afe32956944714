#include "platform/program/Environment.h"

#include <cstdlib>

namespace hlv {

TEnvironmentLookup ProcessEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* v = std::getenv(name.c_str());
        if (!v) return std::nullopt;
        return std::string(v);
    };
}

}  // namespace hlv
