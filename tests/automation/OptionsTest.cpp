// The command line of hlv-script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "automation/Options.h"

using namespace hlv::script;

namespace {

TOptions Parse(std::vector<std::string> args) { return ParseOptions(args); }

TEST(OptionsTest, WithoutAServerOptionTheDemoIsEmbedded) {
    TOptions o = Parse({});
    EXPECT_TRUE(o.demo);
    EXPECT_TRUE(o.Embedded());
    EXPECT_TRUE(o.script.empty());
}

TEST(OptionsTest, DbAndLoadReplaceTheDemo) {
    TOptions o = Parse({"--db", "x.db", "--load=f.json", "s.script"});
    EXPECT_FALSE(o.demo);
    EXPECT_EQ(*o.db, "x.db");
    EXPECT_EQ(*o.load, "f.json");
    EXPECT_EQ(o.script, "s.script");
    EXPECT_TRUE(o.Embedded());

    EXPECT_FALSE(Parse({"--load", "f.json"}).demo);
    EXPECT_TRUE(Parse({"--db", "x.db", "--demo"}).demo);
}

TEST(OptionsTest, ARunningServer) {
    TOptions o = Parse({"--server", "localhost:5030", "-"});
    EXPECT_FALSE(o.Embedded());
    EXPECT_FALSE(o.demo);
    EXPECT_EQ(o.serverHost, "localhost");
    EXPECT_EQ(o.serverPort, 5030);
    EXPECT_EQ(o.script, "-");
    EXPECT_EQ(Parse({"--server=[::1]:7"}).serverHost, "::1");
}

TEST(OptionsTest, TlsToARunningServer) {
    TOptions none = Parse({"--server", "srv:5030"});
    EXPECT_FALSE(none.tls.enabled);
    TOptions system = Parse({"--server", "srv:5030", "--tls"});
    EXPECT_TRUE(system.tls.enabled);
    EXPECT_TRUE(system.tls.caFile.empty());
    EXPECT_TRUE(system.tls.pinSha256.empty());
    TOptions ca = Parse({"--tls-ca=/etc/ca.pem", "--server", "srv:5030"});
    EXPECT_TRUE(ca.tls.enabled);
    EXPECT_EQ(ca.tls.caFile, "/etc/ca.pem");
    TOptions pin = Parse({"--server", "srv:5030", "--tls-pin", "AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB:AB"});
    EXPECT_TRUE(pin.tls.enabled);
    EXPECT_EQ(pin.tls.pinSha256, "abababababababababababababababababababababababababababababababab");
}

TEST(OptionsTest, TraceLocaleAndModule) {
    TOptions o = Parse({"--trace", "busy,focus", "--locale", "pt_BR", "--module", "/m/PKG.so"});
    EXPECT_TRUE(o.traceBusy);
    EXPECT_TRUE(o.traceFocus);
    EXPECT_EQ(*o.locale, "pt_BR");
    EXPECT_EQ(*o.module, "/m/PKG.so");
    TOptions f = Parse({"--trace=focus"});
    EXPECT_FALSE(f.traceBusy);
    EXPECT_TRUE(f.traceFocus);
}

TEST(OptionsTest, BadCommandLinesAreRefused) {
    const std::vector<std::vector<std::string>> bad = {
        {"--server", "127.0.0.1:5030", "--db", "x.db"},
        {"--server", "127.0.0.1:5030", "--demo"},
        {"--server", "noport"},
        {"--server", "host:0"},
        {"--server", "host:70000"},
        {"--server", "host:12a"},
        {"--trace", "busy,colours"},
        {"--trace"},
        {"--db", ""},
        {"--demo=yes"},
        {"--frobnicate"},
        {"one.script", "two.script"},
        {"--tls"},                                  // the embedded server is plain, on loopback
        {"--db", "x.db", "--tls-ca", "ca.pem"},
        {"--server", "srv:1", "--tls-ca", ""},
        {"--server", "srv:1", "--tls-pin", "12:34"},  // not a SHA-256
        {"--server", "srv:1", "--tls=yes"},
        {"--user", ""},
        {"--password-file", "pw.txt"},              // without --user
        {"--user", "maria", "--password-file", ""},
    };
    for (const auto& args : bad) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_THROW(Parse(args), EUsageError) << joined;
    }
}

TEST(OptionsTest, TheUserAndWhereThePasswordComesFrom) {
    const std::string file = ::testing::TempDir() + "hlv-script-options-password";
    std::ofstream(file) << "senha do arquivo\r\nsegunda linha\n";
    TOptions o = Parse({"--server", "srv:1", "--user", "maria", "--password-file", file});
    EXPECT_EQ(*o.user, "maria");
    EXPECT_EQ(ReadPassword(o.passwordFile), "senha do arquivo");  // the first line, without its CR

    TOptions env = Parse({"--server", "srv:1", "--user", "maria"});
    ::setenv("HLV_PASSWORD", "senha do ambiente", 1);
    EXPECT_EQ(ReadPassword(env.passwordFile), "senha do ambiente");
    ::unsetenv("HLV_PASSWORD");
    EXPECT_THROW(ReadPassword(env.passwordFile), EUsageError);
    env.passwordFile = file + ".missing";
    EXPECT_THROW(ReadPassword(env.passwordFile), EUsageError);
    EXPECT_NE(UsageText().find("--password-file"), std::string::npos);
}

TEST(OptionsTest, HelpAndVersion) {
    EXPECT_TRUE(Parse({"--help"}).help);
    EXPECT_TRUE(Parse({"-h"}).help);
    EXPECT_TRUE(Parse({"--version"}).version);
    EXPECT_NE(UsageText().find("--server HOST:PORT"), std::string::npos);
}

}  // namespace
