// The number format a host takes when the user named none.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/hosting/NumberLocale.h"

using namespace hlv;

namespace {

TEnvironmentLookup Env(std::map<std::string, std::string> vars) {
    return [vars](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
}

TEST(DefaultNumberLocale, PtBrUnlessTheEnvironmentNamesAnotherKnownLocale) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        const char* locale;
    };
    const Case cases[] = {
        {"nothing set", {}, "pt_BR"},
        {"empty LANG", {{"LANG", ""}}, "pt_BR"},
        {"C", {{"LANG", "C"}}, "pt_BR"},
        {"C.UTF-8", {{"LANG", "C.UTF-8"}}, "pt_BR"},
        {"POSIX in LC_ALL", {{"LC_ALL", "POSIX"}, {"LANG", "en_US"}}, "pt_BR"},
        {"an unknown locale", {{"LANG", "tlh_KX"}}, "pt_BR"},
        {"pt_BR with its encoding", {{"LANG", "pt_BR.UTF-8"}}, "pt_BR.UTF-8"},
        {"another known locale", {{"LANG", "en_US.UTF-8"}}, "en_US.UTF-8"},
        {"LC_ALL first", {{"LC_ALL", "de_DE"}, {"LC_NUMERIC", "en_US"}, {"LANG", "pt_BR"}}, "de_DE"},
        {"LC_NUMERIC before LANG", {{"LC_NUMERIC", "en_US"}, {"LANG", "pt_BR"}}, "en_US"},
        {"an empty LC_ALL is skipped", {{"LC_ALL", ""}, {"LANG", "en_GB"}}, "en_GB"},
    };
    for (const Case& c : cases) EXPECT_EQ(DefaultNumberLocale(Env(c.env)), c.locale) << c.name;
}

}  // namespace
