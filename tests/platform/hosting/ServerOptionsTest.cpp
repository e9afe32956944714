// The options every tool that talks to a running server shares: the address,
// TLS, the user and where the password comes from, and the connect of a
// program with nobody to ask for a login.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/hosting/ServerOptions.h"
#include "platform/net/testing/FakeAppServer.h"

namespace hlv {
namespace {

using ::testing::HasSubstr;

// Reads a whole command line as a program would: the defaults first, then each option in turn,
// then the check of the options together. An argument that is not a server option becomes a usage
// error.
TServerOptions Read(const std::vector<std::string>& args) {
    TServerOptions o{"127.0.0.1", 5030};
    TArgReader r(args);
    while (r.Next())
        if (!ReadServerOption(r, o)) throw EUsageError("not a server option: " + r.Arg());
    // Some rules can be judged only once everything is read: --password-file needs --user, which
    // may come after it.
    CheckServerOptions(o);
    return o;
}

TEST(ServerOptions, ReadsTheServerItsTlsAndTheUser) {
    TServerOptions none = Read({});
    EXPECT_EQ(none.host, "127.0.0.1");  // the program's default stays
    EXPECT_EQ(none.port, 5030);
    EXPECT_FALSE(none.serverGiven);
    EXPECT_FALSE(none.tls.enabled);
    EXPECT_FALSE(none.user);

    TServerOptions all = Read({"--server=fiscal.example:4055", "--tls-ca", "ca.pem", "--user", "maria",
                               "--password-file", "senha.txt"});
    EXPECT_EQ(all.host, "fiscal.example");
    EXPECT_EQ(all.port, 4055);
    EXPECT_TRUE(all.serverGiven);
    // No --tls was given; naming a certificate file is enough to turn TLS on.
    EXPECT_TRUE(all.tls.enabled);
    EXPECT_EQ(all.tls.caFile, "ca.pem");
    EXPECT_EQ(all.user, "maria");
    EXPECT_EQ(all.passwordFile, "senha.txt");

    const std::vector<std::string> args = {"--db", "x.db"};
    TArgReader other(args);
    ASSERT_TRUE(other.Next());
    TServerOptions o;
    // False means the reader has not moved on, so the program can still ask for the value of its
    // own option.
    EXPECT_FALSE(ReadServerOption(other, o));  // left to the program, its value unread
    EXPECT_EQ(other.Value(), "x.db");
}

TEST(ServerOptions, MistakesAreSaidInPortuguese) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // The texts are parts of the expected messages. Port errors are told apart: 0 is a number out
    // of range, while "4a" is not a number at all.
    const Case cases[] = {
        {{"--server", "semporta"}, "--server: informe HOST:PORTA, não \"semporta\""},
        {{"--server", ":4055"}, "--server: informe HOST:PORTA"},
        {{"--server", "h:0"}, "--server: a porta 0 está fora do intervalo de 1 a 65535"},
        {{"--server", "h:4a"}, "--server: \"4a\" não é um número de porta (de 1 a 65535)"},
        {{"--server", "h t:1"}, "o nome do servidor \"h t\" tem espaços ou caracteres de controle"},
        {{"--tls-ca", ""}, "--tls-ca: informe o arquivo das autoridades certificadoras"},
        {{"--tls-pin", "12:34"}, "--tls-pin: informe a impressão digital SHA-256"},
        {{"--user", ""}, "--user: informe o nome do usuário"},
        {{"--user", "maria", "--password-file", ""}, "--password-file: informe o arquivo"},
        {{"--password-file", "senha.txt"}, "--password-file vale com --user"},
        // Never on the command line, where every user of the machine can read it.
        {{"--user", "maria", "--password", "segredo"}, "a senha não é aceita na linha de comando"},
        {{"--user", "maria", "--password=segredo"}, "a senha não é aceita na linha de comando"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        try {
            Read(c.args);
            ADD_FAILURE() << "accepted";
        } catch (const EUsageError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.says));
            // The error for a password on the command line must not repeat it, as messages may end
            // up on screens and in logs.
            EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("segredo")));
        }
    }
}

// Gives each test a password file of its own and an environment without HLV_PASSWORD, before and
// after, so a value set on the machine cannot change a result.
class PasswordTest : public ::testing::Test {
protected:
    void SetUp() override { ::unsetenv("HLV_PASSWORD"); }
    void TearDown() override {
        ::unsetenv("HLV_PASSWORD");
        // The file may never have been written; the result of remove is ignored for that reason.
        std::remove(file.c_str());
    }
    // Binary mode keeps "\r\n" as written, which the line-ending case depends on.
    void Write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    // Turns the outcome into text for the matchers. If a password is accepted, "no error" comes
    // back and the expected message is not found in it.
    std::string Error(const std::optional<std::string>& passwordFile) {
        try {
            ReadPassword(passwordFile);
        } catch (const EUsageError& e) {
            return e.what();
        }
        return "no error";
    }
    // One file per test: ctest runs the tests of this fixture in parallel.
    const std::string file = ::testing::TempDir() + "hlv-server-options-password-" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name();
};

TEST_F(PasswordTest, TheFirstLineOfTheFileElseTheEnvironment) {
    struct Case {
        const char* name;
        const char* content;
        const char* password;
    };
    // Only the line break is taken off, CR LF included. Blanks stay, since they can be part of a
    // password.
    const Case cases[] = {
        {"one line", "senha certa\n", "senha certa"},
        {"no line break", "senha certa", "senha certa"},
        {"CR LF, a second line", "senha certa\r\noutra linha\n", "senha certa"},
        {"blanks are the password's", "  com espaços  \n", "  com espaços  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.content);
        EXPECT_EQ(ReadPassword(file), c.password);
    }
    // The file wins over the environment; without a file the environment is read.
    ::setenv("HLV_PASSWORD", "do ambiente", 1);
    // Both sources hold a value here, and different ones, so the result tells which of them was
    // read.
    Write("do arquivo\n");
    EXPECT_EQ(ReadPassword(file), "do arquivo");
    EXPECT_EQ(ReadPassword(std::nullopt), "do ambiente");
}

TEST_F(PasswordTest, NoPasswordIsAClearError) {
    EXPECT_THAT(Error(std::nullopt), HasSubstr("falta a senha do usuário de --user"));
    ::setenv("HLV_PASSWORD", "", 1);  // set but empty: no password either
    EXPECT_THAT(Error(std::nullopt), HasSubstr("--password-file ARQUIVO"));
    EXPECT_THAT(Error(file + ".nao-existe"), HasSubstr("não foi possível ler a senha do arquivo"));
    Write("");
    EXPECT_THAT(Error(file), HasSubstr("não foi possível ler a senha do arquivo"));
    // An empty first line is an error of its own; the second line is not used in its place.
    Write("\nsenha na segunda linha\n");
    EXPECT_THAT(Error(file), HasSubstr("a primeira linha do arquivo"));
}

TEST_F(PasswordTest, TheSettingsHoldThePasswordOnlyForAUser) {
    ::setenv("HLV_PASSWORD", "do ambiente", 1);
    // The environment holds a password, but with no user named the settings carry no credentials
    // at all.
    TServerSettings anonymous = ServerSettingsOf(Read({"--server", "srv:1", "--tls"}));
    EXPECT_EQ(anonymous.Address(), "srv:1");
    EXPECT_TRUE(anonymous.tls.enabled);
    EXPECT_FALSE(anonymous.credentials);

    Write("do arquivo\n");
    TServerSettings maria = ServerSettingsOf(Read({"--server", "srv:1", "--user", "maria", "--password-file", file}));
    ASSERT_TRUE(maria.credentials);
    EXPECT_EQ(maria.credentials->user, "maria");
    EXPECT_EQ(maria.credentials->password, "do arquivo");

    ::unsetenv("HLV_PASSWORD");
    // A user without any password source is an error, not a login with an empty password.
    EXPECT_THROW(ServerSettingsOf(Read({"--user", "maria"})), EUsageError);
}

// A program's connect: the settings' credentials or nothing; whatever the
// server refuses, the message names the options to give.
TEST(ServerOptionsConnect, LogsInWithTheSettingsAndElseSaysWhichOptionsToGive) {
    // The module the fake server offers, and the name the connection asks for.
    const char* const kModule = "HLV30512.rdmReceitaBruta";
    struct Case {
        const char* name;
        std::optional<TCredentials> credentials;
        const char* says;  // nullptr: connected
    };
    const Case cases[] = {
        {"the right password", TCredentials{"maria", "senha-certa"}, nullptr},
        {"no user", std::nullopt,
         "O servidor de aplicação em srv:5030 exige identificação do usuário: informe --user NOME e a senha em "
         "--password-file ARQUIVO ou na variável de ambiente HLV_PASSWORD."},
        {"a wrong password", TCredentials{"maria", "errada"},
         "Usuário ou senha inválidos para o servidor de aplicação em srv:5030: confira o usuário de --user e a senha"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each row, so its list of logins starts empty and the counts below
        // belong to this row alone.
        FakeAppServer fake({kModule});
        fake.RequireLogin({"maria", "senha-certa"});
        // A host's question must not be what a program falls back on.
        int hostAsked = 0;
        // The handler would supply the right password, so falling back on it would connect the
        // rows that are meant to fail. It is shared beyond this connection, which is why the
        // previous one is kept.
        TLoginHandler previous = SetDefaultLoginHandler([&](const TLoginRequest&) -> std::optional<TCredentials> {
            ++hostAsked;
            return TCredentials{"maria", "senha-certa"};
        });
        TNetConnection conn;
        conn.SetServerName(kModule);
        conn.SetChannel(fake.NewChannel());
        // Comes before Open, so that the settings, and not the default handler, answer the
        // server's demand for a login.
        UseServerFromCommandLine(conn, TServerSettings{"srv", 5030, {}, c.credentials});
        std::string error;
        try {
            conn.Open();
        } catch (const ENetError& e) {
            error = e.what();
        }
        // Put back before the checks and before the row ends, because the handler refers to
        // hostAsked, which goes out of scope with the row.
        SetDefaultLoginHandler(previous);
        EXPECT_EQ(hostAsked, 0);
        if (!c.says) {
            EXPECT_EQ(error, "");
            EXPECT_TRUE(conn.Connected());
        } else {
            // Without a user no login is tried and the message asks for the options; with a wrong
            // password the message names the ones to check.
            EXPECT_THAT(error, HasSubstr(c.says));
            EXPECT_FALSE(conn.Connected());
            // One try of the password given, no more: a wrong one costs one failed login.
            EXPECT_EQ(fake.Logins().size(), c.credentials ? 1u : 0u);
        }
    }
}

}  // namespace
}  // namespace hlv
