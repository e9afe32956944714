// The number format a host takes when the user named none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "platform/hosting/NumberLocale.h"

using namespace hlv;

namespace {

// Builds a lookup over a fixed set of variables, so the cases don't depend on the machine's
// environment. The lambda holds its own copy of the map and may outlive the argument. An absent
// name gives nullopt, which differs from a variable set to "".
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
    // The first variable that is not empty decides, in the order LC_ALL, LC_NUMERIC, LANG. It
    // decides even when its value is of no use: POSIX in LC_ALL leads to pt_BR, though LANG names
    // en_US. An accepted name keeps its encoding suffix.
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

TEST(KnownNumberLocale, NamesTheNumberFormatKnows) {
    struct Case {
        const char* name;
        bool known;
    };
    // The C locale is known here, yet the default above passes it over in favour of pt_BR.
    // Language and region are both needed, in exact case, and an encoding suffix does not change
    // the answer.
    const Case cases[] = {
        {"pt_BR", true},   {"pt_BR.UTF-8", true}, {"en_US.UTF-8", true}, {"de_DE", true},
        {"C", true},       {"", true},  // the C locale's empty name, as setlocale gives it
        {"tlh_KX", false}, {"pt", false},         {"PT_br", false},      {"tlh_KX.UTF-8", false},
    };
    for (const Case& c : cases) EXPECT_EQ(KnownNumberLocale(c.name), c.known) << '"' << c.name << '"';
}

}  // namespace

namespace {

// Sets a variable of this process for the test's duration, then puts back
// what was there.
class ScopedVariable {
public:
    ScopedVariable(std::string name, const char* value) : name_(std::move(name)) {
        // Copies the old text, because the pointer from getenv need not stay valid once the
        // variable is changed.
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        if (value)
            ::setenv(name_.c_str(), value, 1);
        else
            ::unsetenv(name_.c_str());
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    // A copy would put the old value back twice, possibly over a later change.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    // Empty when the variable was not set, in which case the destructor removes it again.
    std::optional<std::string> old_;
};

}  // namespace

// The process's own lookup tells an unset variable from an empty one (the
// locale rule skips both, others may not) and reads at each call.
TEST(ProcessEnvironment, ReadsTheProcessVariablesAtEachCall) {
    // Taken once, before the variables change. The checks below see the new values only because
    // the lookup holds no snapshot.
    const TEnvironmentLookup env = ProcessEnvironment();
    {
        ScopedVariable unset("HLV_TEST_ENVIRONMENT", nullptr);
        EXPECT_EQ(env("HLV_TEST_ENVIRONMENT"), std::nullopt);
    }
    {
        ScopedVariable empty("HLV_TEST_ENVIRONMENT", "");
        EXPECT_EQ(env("HLV_TEST_ENVIRONMENT"), std::optional<std::string>(""));
    }
    ScopedVariable set("HLV_TEST_ENVIRONMENT", "pt_BR.UTF-8");
    EXPECT_EQ(env("HLV_TEST_ENVIRONMENT"), std::optional<std::string>("pt_BR.UTF-8"));

    // LC_ALL comes first in the rule, so the result does not depend on the LC_NUMERIC or LANG of
    // the machine.
    ScopedVariable all("LC_ALL", "en_US.UTF-8");
    EXPECT_EQ(DefaultNumberLocale(env), "en_US.UTF-8");
}
