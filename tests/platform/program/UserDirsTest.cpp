// The user's folders: one reading of XDG_CONFIG_HOME / XDG_DATA_HOME and HOME
// for the desktop, the server and the tools.

#include <gtest/gtest.h>

#include <map>

#include "platform/program/CommandLine.h"
#include "platform/program/UserDirs.h"

namespace {

using hlv::EUserDir;

// Stands in for the real environment. A name missing from the map gives nullopt, while a variable
// set to nothing gives an empty string, so the tests can tell the two apart.
hlv::TEnvironmentLookup Env(std::map<std::string, std::string> vars) {
    // The map is captured by value because the returned lookup outlives the parameter.
    return [vars](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

TEST(UserDirs, TheXdgFolderWhenAbsoluteElseTheDefaultUnderHome) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        const char* config;
        const char* data;
    };
    // The choice is made for each variable separately: in "one of each" the data folder comes from
    // XDG_DATA_HOME, while the config folder falls back to /h/.config.
    const Case cases[] = {
        {"home only", {{"HOME", "/home/ana"}}, "/home/ana/.config", "/home/ana/.local/share"},
        {"both xdg", {{"HOME", "/home/ana"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data"}}, "/cfg", "/data"},
        {"xdg without home", {{"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data"}}, "/cfg", "/data"},
        {"empty xdg", {{"HOME", "/h"}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", ""}}, "/h/.config", "/h/.local/share"},
        // A relative path in an XDG variable is not a folder to use.
        {"relative xdg", {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_DATA_HOME", "./data"}}, "/h/.config",
         "/h/.local/share"},
        {"one of each", {{"HOME", "/h"}, {"XDG_DATA_HOME", "/data"}}, "/h/.config", "/data"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hlv::UserDir(EUserDir::Config, Env(c.env)), c.config) << c.what;
        EXPECT_EQ(hlv::UserDir(EUserDir::Data, Env(c.env)), c.data) << c.what;
    }
    // The product's folder name is appended to whichever base was chosen, the default under HOME
    // here and the XDG folder in the next check.
    EXPECT_EQ(hlv::ProductUserDir(EUserDir::Data, Env({{"HOME", "/h"}})), "/h/.local/share/hlv30512");
    EXPECT_EQ(hlv::ProductUserDir(EUserDir::Config, Env({{"XDG_CONFIG_HOME", "/c"}})), "/c/hlv30512");
}

TEST(UserDirs, NoFolderWithoutAnAbsoluteXdgPathOrAHomeIsAnError) {
    // Nothing set, an empty HOME, and a relative XDG path without HOME. The first element spells
    // out the map type because the list's type is deduced from it.
    for (const auto& env : {std::map<std::string, std::string>{}, {{"HOME", ""}}, {{"XDG_DATA_HOME", "data"}}}) {
        try {
            hlv::UserDir(EUserDir::Data, Env(env));
            // ADD_FAILURE does not return from the test, so the remaining environments are still
            // tried.
            ADD_FAILURE() << "expected a usage error";
        } catch (const hlv::EUsageError& e) {
            EXPECT_STREQ(e.what(),
                         "nem XDG_DATA_HOME (um caminho absoluto) nem HOME estão definidas; não há onde procurar as pastas do usuário");
        }
    }
    EXPECT_THROW(hlv::UserDir(EUserDir::Config, Env({})), hlv::EUsageError);
}

}  // namespace
