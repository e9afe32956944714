#include "platform/hosting/NumberLocale.h"

#include <stdexcept>

#include "platform/data/FormatSettings.h"

namespace hlv {

namespace {

// "C", "POSIX", "C.UTF-8", "POSIX@x": the locale of no one in particular.
bool Unspecific(const std::string& name) {
    const std::string base = name.substr(0, name.find_first_of(".@"));
    return base == "C" || base == "POSIX";
}

}  // namespace

bool KnownNumberLocale(const std::string& name) {
    try {
        (void)LocaleFormatSettings(name);
        return true;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

std::string DefaultNumberLocale(const TEnvironmentLookup& env) {
    for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const auto value = env(var);
        if (!value || value->empty()) continue;
        if (!Unspecific(*value) && KnownNumberLocale(*value)) return *value;
        break;  // the first one set decides, as the C library takes them
    }
    return "pt_BR";
}

}  // namespace hlv
