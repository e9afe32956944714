// hlv-script against a running server (--server HOST:PORT): two sessions one
// after the other on the same server, the second seeing what the first saved.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "platform/hosting/EmbeddedServer.h"

namespace {

struct TRun {
    std::string out;
    int status = -1;
};

// Runs hlv-script with the arguments and the script text; its standard
// error goes to the test's.
TRun RunScript(const std::string& args, const std::string& script, const std::filesystem::path& dir) {
    const auto file = dir / "session.script";
    std::ofstream(file) << script;
    const std::string cmd = std::string(HLV_SCRIPT_EXE) + " " + args + " " + file.string();
    TRun run;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return run;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) run.out.append(buf.data(), n);
    int rc = ::pclose(p);
    run.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return run;
}

class RunningServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("hlv-script-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        hlv::TEmbeddedServerOptions o;
        o.serverPath = HLV_SERVER_EXE;
        o.arguments = {"--db", (dir / "shared.db").string(), "--load", HLV_FIXTURE};
        o.logFile = (dir / "server.log").string();
        server.Start(o);
        serverArg = "--server 127.0.0.1:" + std::to_string(server.Port()) + " --locale pt_BR";
    }
    void TearDown() override {
        server.Stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::filesystem::path dir;
    hlv::TEmbeddedServer server;
    std::string serverArg;
};

const char* const kHeader =
    "open\n"
    "type 1\n"
    "tab\n"
    "tab\n"
    "type 1\n"
    "focus dbgPadrao\n";

TEST_F(RunningServerTest, ASecondSessionSeesWhatTheFirstSaved) {
    TRun first = RunScript(serverArg,
                           std::string(kHeader) +
                               "click sbtIncluir\n"
                               "pick 1\n"
                               "editbutton\n"
                               "click sbtConfirmar\n",
                           dir);
    ASSERT_EQ(first.status, 0) << first.out;
    EXPECT_NE(first.out.find("pick \"Tipo de Operação\" (3 rows) -> 1\n"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("call SetTipoOper(delta(+1 ~0 -0))\ncache \"TIPOOPERAC\"\n"), std::string::npos)
        << first.out;

    TRun second = RunScript(serverArg, std::string(kHeader) + "show dbgPadrao\n", dir);
    ASSERT_EQ(second.status, 0) << second.out;
    EXPECT_NE(second.out.find("> show dbgPadrao\n"
                              "dbgPadrao \"Código\" | \"Nome\" | \"Entrada/Saída\"\n"
                              "  1 \"10\" | \"VENDA DE MERCADORIAS\" | \"Saída\"\n"
                              "  2 \"11\" | \"VENDA DE PRODUÇÃO PRÓPRIA\" | \"Saída\"\n"
                              "  row 1, column CDTIPOOPER, dsBrowse, focused\n"),
              std::string::npos)
        << second.out;
}

TEST_F(RunningServerTest, AServerThatIsGoneShowsTheConnectionFailureOnce) {
    server.Stop();
    TRun run = RunScript(serverArg, "open\nshow focus\n", dir);
    // The connection fails while the screen is created: the failure is
    // shown once and no screen exists, so the next command is a script error.
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_EQ(run.out.rfind("> open\nerror \"O servidor de aplicação em 127.0.0.1:", 0), 0u) << run.out;
    EXPECT_NE(run.out.find(" não responde. Verifique se ele está em execução"), std::string::npos)
        << run.out;
    std::size_t errors = 0;
    for (std::size_t at = run.out.find("\nerror "); at != std::string::npos; at = run.out.find("\nerror ", at + 1))
        ++errors;
    EXPECT_EQ(errors, 1u) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - 13), "> show focus\n") << run.out;
}

// A server with users: the script host logs in with --user and the password
// of --password-file; without them, or with a wrong password, the screen
// cannot open and says why.
class RunningServerWithUsersTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("hlv-script-users-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        const std::string db = (dir / "users.db").string();
        auto admin = [&](const std::string& args) {
            return std::system(("printf 'senha-da-maria\\n' | " + std::string(HLV_ADMIN_EXE) + " --db '" + db + "' " +
                                args + " >/dev/null")
                                   .c_str());
        };
        ASSERT_EQ(std::system((std::string(HLV_SERVER_EXE) + " --db '" + db + "' --load '" + HLV_FIXTURE +
                               "' --exit 2>/dev/null")
                                  .c_str()),
                  0);
        ASSERT_EQ(admin("user add maria"), 0);
        ASSERT_EQ(admin("grant maria ler 01"), 0);
        hlv::TEmbeddedServerOptions o;
        o.serverPath = HLV_SERVER_EXE;
        o.arguments = {"--db", db, "--auth", "password"};
        o.logFile = (dir / "server.log").string();
        server.Start(o);
        serverArg = "--server 127.0.0.1:" + std::to_string(server.Port()) + " --locale pt_BR";
        std::ofstream(dir / "good") << "senha-da-maria\n";
        std::ofstream(dir / "bad") << "outra\n";
    }
    void TearDown() override {
        server.Stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::filesystem::path dir;
    hlv::TEmbeddedServer server;
    std::string serverArg;
};

TEST_F(RunningServerWithUsersTest, LogsInWithTheUserAndThePasswordFile) {
    const std::string login = " --user maria --password-file " + (dir / "good").string();
    TRun run = RunScript(serverArg + login, "open\ntype 1\ntab\nshow focus\n", dir);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find("\nerror "), std::string::npos) << run.out;
    // Company 01 was accepted: the focus went on to the table.
    EXPECT_NE(run.out.find("call GetEmpresa(\"01\")\n> show focus\nfocus medTabelaSN\n"), std::string::npos) << run.out;

    // A company the user may not read is refused with the server's reason.
    TRun other = RunScript(serverArg + login, "open\ntype 2\ntab\n", dir);
    EXPECT_NE(other.out.find("error \"Você não tem permissão para consultar a empresa \\\"02\\\".\""), std::string::npos)
        << other.out;
}

TEST_F(RunningServerWithUsersTest, WithoutALoginOrWithAWrongPasswordTheScreenDoesNotOpen) {
    struct Case {
        std::string args;
        const char* says;
    };
    const Case cases[] = {
        {"", "exige identificação do usuário"},
        {" --user maria --password-file " + (dir / "bad").string(), "Usuário ou senha inválidos"},
    };
    for (const Case& c : cases) {
        TRun run = RunScript(serverArg + c.args, "open\n", dir);
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("senha-da-maria"), std::string::npos);
    }
}

}  // namespace
