// hlv-script against a running server (--server HOST:PORT): two sessions one
// after the other on the same server, the second seeing what the first saved;
// two screens at once on one server, and on two servers sharing one
// PostgreSQL database.
#include <array>
#include <cstdint>
#include <optional>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/hosting/EmbeddedServer.h"
#include "tests/server/PgTestSupport.h"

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

// An hlv-script session fed line by line through its standard input, so two
// sessions can take turns on one server. Step() sends lines and waits for
// the echo of a marker line after them: the transcript is flushed line by
// line and a line is echoed only once the one before it was played, so
// everything the lines made happen is in the answer.
class TLiveSession {
public:
    explicit TLiveSession(const std::string& args) {
        int in[2], out[2];
        // Close-on-exec, so a second session does not hold the first one's pipes.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string cmd = std::string(HLV_SCRIPT_EXE) + " " + args + " -";
        const char* argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
        if (posix_spawn(&pid_, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    ~TLiveSession() { Finish(); }
    TLiveSession(const TLiveSession&) = delete;
    TLiveSession& operator=(const TLiveSession&) = delete;

    // The transcript of lines, up to (not including) the echo of the marker.
    std::string Step(const std::string& lines) {
        const std::string marker = "# step " + std::to_string(++steps_);
        const std::string text = lines + marker + "\n";
        if (::write(toChild_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return {};
        const std::string echo = "> " + marker + "\n";
        while (buffer_.find(echo) == std::string::npos) {
            pollfd p{fromChild_, POLLIN, 0};
            if (::poll(&p, 1, 60000) <= 0) {  // a session that stopped answering fails the test
                ADD_FAILURE() << "no echo of \"" << marker << "\"; the session printed:\n" << buffer_;
                break;
            }
            std::array<char, 4096> buf{};
            const ssize_t n = ::read(fromChild_, buf.data(), buf.size());
            if (n <= 0) break;
            buffer_.append(buf.data(), static_cast<std::size_t>(n));
        }
        const auto at = buffer_.find(echo);
        std::string step = buffer_.substr(0, at == std::string::npos ? buffer_.size() : at);
        buffer_ = at == std::string::npos ? std::string() : buffer_.substr(at + echo.size());
        return step;
    }

    int Finish() {
        if (toChild_ >= 0) ::close(toChild_);
        if (fromChild_ >= 0) ::close(fromChild_);
        toChild_ = fromChild_ = -1;
        if (pid_ <= 0) return -1;
        int rc = 0;
        ::waitpid(pid_, &rc, 0);
        pid_ = -1;
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1, fromChild_ = -1;
    int steps_ = 0;
    std::string buffer_;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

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

// Two users on one table: B deletes a composing type; A, out of date,
// deletes it too and is refused. A's list then shows what the server holds,
// and the type A adds next is sent on its own and saved.
TEST_F(RunningServerTest, ARefusedChangeOfAnOutOfDateScreenIsNotSentAgainWithTheNext) {
    TLiveSession a(serverArg), b(serverArg);
    ASSERT_TRUE(Contains(a.Step(kHeader), "call GetTipoOper(\"C\", \"00001\")"));
    ASSERT_TRUE(Contains(b.Step(kHeader), "call GetTipoOper(\"C\", \"00001\")"));

    const std::string bDeletes = b.Step("answer yes\nclick sbtExcluir\n");
    ASSERT_TRUE(Contains(bDeletes, "call SetTipoOper(delta(+0 ~0 -1))\ncache \"TIPOOPERAC\"\n")) << bDeletes;

    const std::string aDeletes = a.Step("answer yes\nclick sbtExcluir\nshow dbgPadrao\n");
    // Refused, the list reloaded, then the server's message shown.
    EXPECT_TRUE(Contains(aDeletes, "call SetTipoOper(delta(+0 ~0 -1))\ncall GetTipoOper(\"C\", \"00001\")\nerror \""))
        << aDeletes;
    EXPECT_TRUE(Contains(aDeletes, "foi excluído ou alterado por outro usuário.")) << aDeletes;
    EXPECT_TRUE(Contains(aDeletes, "dbgPadrao \"Código\" | \"Nome\" | \"Entrada/Saída\"\n  (no rows)\n"))
        << "the list shows what the server holds:\n" << aDeletes;
    std::size_t errors = 0;
    for (std::size_t at = aDeletes.find("\nerror "); at != std::string::npos; at = aDeletes.find("\nerror ", at + 1))
        ++errors;
    EXPECT_EQ(errors, 1u) << "the refusal is told once:\n" << aDeletes;

    const std::string aAdds = a.Step("click sbtIncluir\ntype 11\ntab\nclick sbtConfirmar\n");
    EXPECT_TRUE(Contains(aAdds, "call SetTipoOper(delta(+1 ~0 -0))\ncache \"TIPOOPERAC\"\n"))
        << "the new type goes alone and is saved:\n" << aAdds;
    EXPECT_FALSE(Contains(aAdds, "error ")) << aAdds;

    // B's list, empty since its delete, is loaded again by going through the header.
    const std::string bSees = b.Step("focus medEmpresa\nfocus dbgPadrao\nshow dbgPadrao\n");
    EXPECT_TRUE(Contains(bSees, "  1 \"11\" | \"VENDA DE PRODUÇÃO PRÓPRIA\" | \"Saída\"\n  row 1")) << bSees;
    EXPECT_EQ(a.Finish(), 0);
    EXPECT_EQ(b.Finish(), 0);
}

// The same for the months: B blocks February; A, out of date, changes it and
// is refused; A's year shows what the server holds and the month A types
// next is sent on its own.
TEST_F(RunningServerTest, ARefusedMonthIsNotShownAsSavedNorSentAgain) {
    const std::string months = "open\nclick mnuRecBruta\ntype 1\ntab\ntype 1\nyear 2024\nfocus dbgReceitaBruta\n";
    TLiveSession a(serverArg), b(serverArg);
    ASSERT_TRUE(Contains(a.Step(months), "call GetReceitaBruta(\"01\", \"2024\", \"00001\")"));
    ASSERT_TRUE(Contains(b.Step(months), "call GetReceitaBruta(\"01\", \"2024\", \"00001\")"));

    const std::string bBlocks = b.Step("row 2\nclick sbtBlockReceita\n");
    ASSERT_TRUE(Contains(bBlocks, "call BloqueiaReceita(\"01\", 2024-02-01, \"B\", \"00001\")")) << bBlocks;

    const std::string aEdits =
        a.Step("row 2\nclick sbtAlterar\nclear\ntype 9000\nanswer yes\nclick sbtConfirmar\nshow dbgReceitaBruta\n");
    // Refused, the year reloaded, then the server's message shown.
    EXPECT_TRUE(Contains(aEdits, "call SetReceitaBruta(delta(+0 ~1 -0))\ncall GetReceitaBruta(\"01\", \"2024\", \"00001\")\n"
                                 "error \"O mês 02/2024 está bloqueado e não pode ser alterado.\"\n"))
        << aEdits;
    EXPECT_TRUE(Contains(aEdits, "  2 \"2 - Fevereiro\" | \"8.000,00\" | \"9.000,00\" | \"0,00\" | \"1.000,00\" | [padlock]\n"))
        << "February as the server holds it, blocked:\n" << aEdits;
    EXPECT_TRUE(Contains(aEdits, "  row 2, column VRSALDOCOMPOE, dsBrowse, focused\n")) << "still on February";

    const std::string aAdds = a.Step(
        "click sbtIncluir\ntype 5\ntab\ntype 100\nclick sbtConfirmar\n");
    EXPECT_TRUE(Contains(aAdds, "call SetReceitaBruta(delta(+1 ~0 -0))\n")) << aAdds;
    EXPECT_FALSE(Contains(aAdds, "error ")) << aAdds;
    EXPECT_EQ(a.Finish(), 0);
    EXPECT_EQ(b.Finish(), 0);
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

// Two hlv-server processes on one PostgreSQL database, a screen on each: the
// department's shape. Both load January 2024; A saves a change of it through
// its server; B, out of date, changes the same month through the other
// server and is refused by the database's rules, its screen showing what A
// saved. The stored month is A's; B's change typed again on the reloaded
// month is saved on top of it.
class TwoServersOnPostgresTest : public ::testing::Test {
protected:
    void SetUp() override {
        HLV_SKIP_WITHOUT_POSTGRES();
        pg.emplace();
        dir = std::filesystem::temp_directory_path() / ("hlv-script-pg-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const std::vector<std::string> db = {"--db-url", pg->Conninfo(), "--db-password-file",
                                             hlv::server::test::PgPasswordFile()};
        std::string load = std::string(HLV_SERVER_EXE) + " --load '" + HLV_FIXTURE + "' --exit";
        for (const auto& a : db) load += " '" + a + "'";
        ASSERT_EQ(std::system((load + " 2>/dev/null").c_str()), 0);
        for (int i = 0; i < 2; ++i) {
            hlv::TEmbeddedServerOptions o;
            o.serverPath = HLV_SERVER_EXE;
            o.arguments = db;
            o.logFile = (dir / ("server" + std::to_string(i) + ".log")).string();
            servers[i].Start(o);
            serverArgs[i] = "--server 127.0.0.1:" + std::to_string(servers[i].Port()) + " --locale pt_BR";
        }
        ASSERT_NE(servers[0].Port(), servers[1].Port());
    }
    void TearDown() override {
        for (auto& s : servers) s.Stop();
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }

    // January 2024 of company 01 as stored: compose and revenue, in cents.
    std::pair<std::int64_t, std::int64_t> StoredJanuary() {
        hlv::server::PgConn db(pg->Target());
        auto r = db.Query("SELECT (VRSALDOCOMPOE * 100)::bigint, (VRRECEITABR * 100)::bigint FROM RECEITABRUTA "
                          "WHERE CDEMPRESA = '01' AND CDSIMPLESNACIONAL = '00001' AND DTREFRECEITABR = '2024-01-01'");
        EXPECT_EQ(r.Count(), 1);
        return r.Count() == 1 ? std::pair{r.Int(0, 0), r.Int(0, 1)} : std::pair<std::int64_t, std::int64_t>{};
    }

    std::optional<hlv::server::test::PgTestDb> pg;
    std::filesystem::path dir;
    hlv::TEmbeddedServer servers[2];
    std::string serverArgs[2];
};

TEST_F(TwoServersOnPostgresTest, TheSecondScreenEditingTheSameMonthIsRefusedAndNothingIsLost) {
    const std::string months = "open\nclick mnuRecBruta\ntype 1\ntab\ntype 1\nyear 2024\nfocus dbgReceitaBruta\n";
    const std::string january =
        "  1 \"1 - Janeiro\" | \"10.000,00\" | \"500,00\" | \"9.500,00\" | \"0,00\" | [calculated]\n";
    TLiveSession a(serverArgs[0]), b(serverArgs[1]);
    const std::string aLoads = a.Step(months + "show dbgReceitaBruta\n");
    ASSERT_TRUE(Contains(aLoads, "call GetReceitaBruta(\"01\", \"2024\", \"00001\")")) << aLoads;
    const std::string bLoads = b.Step(months + "show dbgReceitaBruta\n");
    ASSERT_TRUE(Contains(bLoads, january)) << bLoads;
    ASSERT_EQ(StoredJanuary(), (std::pair<std::int64_t, std::int64_t>{1000000, 950000}));

    const std::string aEdits =
        a.Step("row 1\nclick sbtAlterar\nclear\ntype 11000\nanswer yes\nclick sbtConfirmar\nshow dbgReceitaBruta\n");
    EXPECT_TRUE(Contains(aEdits, "call SetReceitaBruta(delta(+0 ~1 -0))\n")) << aEdits;
    EXPECT_FALSE(Contains(aEdits, "error ")) << aEdits;
    EXPECT_TRUE(Contains(aEdits, "  1 \"1 - Janeiro\" | \"11.000,00\" | \"500,00\" | \"10.500,00\" | \"0,00\"")) << aEdits;
    EXPECT_EQ(StoredJanuary(), (std::pair<std::int64_t, std::int64_t>{1100000, 1050000}));

    const std::string bEdits =
        b.Step("row 1\nclick sbtAlterar\nclear\ntype 12000\nanswer yes\nclick sbtConfirmar\nshow dbgReceitaBruta\n");
    // Refused, the year reloaded from the other server's database, then the message shown once.
    EXPECT_TRUE(Contains(bEdits, "call SetReceitaBruta(delta(+0 ~1 -0))\ncall GetReceitaBruta(\"01\", \"2024\", \"00001\")\n"
                                 "error \"O mês 01/2024 foi alterado por outro usuário depois de carregado. "
                                 "Atualize a tela e tente de novo.\"\n"))
        << bEdits;
    std::size_t errors = 0;
    for (std::size_t at = bEdits.find("\nerror "); at != std::string::npos; at = bEdits.find("\nerror ", at + 1)) ++errors;
    EXPECT_EQ(errors, 1u) << bEdits;
    EXPECT_TRUE(Contains(bEdits, "  1 \"1 - Janeiro\" | \"11.000,00\" | \"500,00\" | \"10.500,00\" | \"0,00\""))
        << "B's screen shows what A saved:\n" << bEdits;
    EXPECT_EQ(StoredJanuary(), (std::pair<std::int64_t, std::int64_t>{1100000, 1050000})) << "A's change was lost";

    // Typed again on the month as it now stands, B's change is saved.
    const std::string bAgain =
        b.Step("row 1\nclick sbtAlterar\nclear\ntype 12000\nanswer yes\nclick sbtConfirmar\n");
    EXPECT_TRUE(Contains(bAgain, "call SetReceitaBruta(delta(+0 ~1 -0))\n")) << bAgain;
    EXPECT_FALSE(Contains(bAgain, "error ")) << bAgain;
    EXPECT_EQ(StoredJanuary(), (std::pair<std::int64_t, std::int64_t>{1200000, 1150000}));
    EXPECT_EQ(a.Finish(), 0);
    EXPECT_EQ(b.Finish(), 0);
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
