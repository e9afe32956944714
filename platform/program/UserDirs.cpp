#include "platform/program/UserDirs.h"

#include "platform/program/CommandLine.h"

namespace hlv {

std::string UserDir(EUserDir which, const TEnvironmentLookup& env) {
    const bool config = which == EUserDir::Config;
    const char* variable = config ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME";
    if (auto xdg = env(variable); xdg && !xdg->empty() && xdg->front() == '/') return *xdg;
    auto home = env("HOME");
    if (!home || home->empty())
        throw EUsageError(std::string("nem ") + variable +
                          " (um caminho absoluto) nem HOME estão definidas; não há onde procurar as pastas do usuário");
    return *home + (config ? "/.config" : "/.local/share");
}

std::string ProductUserDir(EUserDir which, const TEnvironmentLookup& env) { return UserDir(which, env) + "/hlv30512"; }

}  // namespace hlv
