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

TEST(OptionsTest, BadCommandLinesAreRefusedWithTheReason) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--server", "127.0.0.1:5030", "--db", "x.db"}, "não combina com --db, --load nem --demo"},
        {{"--server", "127.0.0.1:5030", "--demo"}, "não combina com --db, --load nem --demo"},
        {{"--server", "noport"}, "--server: informe HOST:PORTA"},
        {{"--server", "host:0"}, "--server: a porta 0 está fora do intervalo de 1 a 65535"},
        {{"--server", "host:70000"}, "--server: a porta 70000 está fora do intervalo de 1 a 65535"},
        {{"--server", "host:12a"}, "não é um número de porta"},
        {{"--trace", "busy,colours"}, "--trace: item desconhecido \"colours\""},
        {{"--trace"}, "--trace precisa de um valor"},
        {{"--db", ""}, "--db precisa de um nome de arquivo"},
        {{"--demo=yes"}, "--demo não aceita valor"},
        {{"--frobnicate"}, "opção desconhecida --frobnicate"},
        {{"one.script", "two.script"}, "só um roteiro pode ser reproduzido"},
        {{"--tls"}, "vão com --server"},  // the embedded server is plain, on loopback
        {{"--db", "x.db", "--tls-ca", "ca.pem"}, "vão com --server"},
        {{"--server", "srv:1", "--tls-ca", ""}, "--tls-ca: informe o arquivo das autoridades certificadoras"},
        {{"--server", "srv:1", "--tls-pin", "12:34"}, "--tls-pin: informe a impressão digital SHA-256"},
        {{"--server", "srv:1", "--tls=yes"}, "--tls não aceita valor"},
        // The login options read and refused as every tool that talks to a server does.
        {{"--user", ""}, "--user: informe o nome do usuário"},
        {{"--password-file", "pw.txt"}, "--password-file vale com --user NOME"},  // without --user
        {{"--user", "maria", "--password-file", ""}, "--password-file: informe o arquivo que tem a senha"},
        {{"--server", "srv:1", "--user", "maria", "--password", "segredo"},
         "a senha não é aceita na linha de comando"},
        {{"--server", "srv:1", "--user", "maria", "--password=segredo"}, "use --password-file ARQUIVO"},
        {{"--server", "srv:1", "--user"}, "--user precisa de um valor"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        try {
            Parse(c.args);
            ADD_FAILURE() << "accepted: " << joined;
        } catch (const EUsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << joined << ": " << e.what();
        }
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
