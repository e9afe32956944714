// hlv-server as a program, driven by a JSON-RPC client written here with
// plain sockets and nlohmann::json only: every method of the module, the
// "listening" line, the command line, stopping on SIGTERM and on the close
// of standard input.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/support/LoopbackLines.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using hlv::test::LineConnection;

const char* const kServer = HLV_SERVER_EXE;
const char* const kAdmin = HLV_ADMIN_EXE;

struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() /
               ("hlv-program-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

// The server as a child process, its standard input and output on pipes and
// its standard error in a file.
class Child {
public:
    // `runAs`: a user id to run the program as (the test runs as root), 0: ours.
    // `home`: HOME for the program, "-" to unset it; empty: ours.
    Child(const std::vector<std::string>& args, const fs::path& errFile, const std::string& xdg = {},
          uid_t runAs = 0, const std::string& home = {}) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, 2);
            ::close(in[1]);
            ::close(out[0]);
            if (!xdg.empty()) ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
            if (home == "-") ::unsetenv("HOME");
            else if (!home.empty()) ::setenv("HOME", home.c_str(), 1);
            if (runAs != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(runAs) != 0 || ::setuid(runAs) != 0))
                ::_exit(126);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(kServer));
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(kServer, argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~Child() {
        CloseStdin();
        if (stdout_ >= 0) ::close(stdout_);
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // The next line of standard output, or "" after the timeout.
    std::string ReadLine(int timeoutMs = 15000) {
        std::string line;
        char c;
        while (true) {
            pollfd p{stdout_, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0) return line;
            if (::read(stdout_, &c, 1) != 1 || c == '\n') return line;
            line.push_back(c);
        }
    }
    std::string ReadAll() {
        std::string all;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(stdout_, buf, sizeof buf)) > 0) all.append(buf, static_cast<std::size_t>(n));
        return all;
    }
    void CloseStdin() {
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
    }
    void Signal(int sig) { ::kill(pid_, sig); }
    // The exit status, or -1 when the program did not end within the time.
    int Wait(int timeoutMs = 15000) {
        for (int waited = 0; waited < timeoutMs; waited += 10) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::usleep(10000);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    bool exited_ = false;
};

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int PortOf(const std::string& listening) {
    std::smatch m;
    static const std::regex re(R"(^listening 127\.0\.0\.1:(\d+)$)");
    if (!std::regex_match(listening, m, re)) return 0;
    return std::stoi(m[1]);
}

const char* const kFixture = R"({
  "companies": [{"CDEMPRESA": "01", "NMEMPRESA": "COMERCIAL TESTE LTDA"},
                {"CDEMPRESA": "02", "NMEMPRESA": "OUTRA EMPRESA LTDA"}],
  "tables": [{"CDEMPRESA": "01", "CDSIMPLESNACIONAL": "00001", "NMSIMPLESNACIONAL": "ANEXO I - COMÉRCIO"},
             {"CDEMPRESA": "01", "CDSIMPLESNACIONAL": "00002", "NMSIMPLESNACIONAL": "ANEXO III - SERVIÇOS"}],
  "operationTypes": [{"CDTIPOOPER": "01", "NMTIPOOPER": "VENDA DE MERCADORIAS", "IDENTRSAIDOP": "S"},
                     {"CDTIPOOPER": "02", "NMTIPOOPER": "DEVOLUÇÃO DE VENDA", "IDENTRSAIDOP": "E"},
                     {"CDTIPOOPER": "03", "NMTIPOOPER": "VENDA PARA ENTREGA FUTURA", "IDENTRSAIDOP": "S"},
                     {"CDTIPOOPER": "04", "NMTIPOOPER": "REMESSA PARA CONSERTO", "IDENTRSAIDOP": "S"}],
  "classifications": [{"CDSIMPLESNACIONAL": "00001", "CDTIPOOPER": "01", "IDTIPOOPERREC": "C"},
                      {"CDSIMPLESNACIONAL": "00001", "CDTIPOOPER": "02", "IDTIPOOPERREC": "D"}],
  "months": [{"CDEMPRESA": "01", "CDSIMPLESNACIONAL": "00001", "DTREFRECEITABR": "2024-02-01",
              "IDSTATUSMES": "C", "VRSALDOCOMPOE": 10, "VRRECEITABR": 10, "IDINFMANUAL": "M"}],
  "notes": [{"CDEMPRESA": "01", "CDFILIAL": "0001", "NRLANCTONF": "100", "DTLANCTONF": "2024-01-10", "CDTIPOOPER": "01", "VRTOTALNF": 1000.00},
            {"CDEMPRESA": "01", "CDFILIAL": "0001", "NRLANCTONF": "101", "DTLANCTONF": "2024-01-20", "CDTIPOOPER": "02", "VRTOTALNF": 1250.50},
            {"CDEMPRESA": "01", "CDFILIAL": "0002", "NRLANCTONF": "102", "DTLANCTONF": "2024-02-03", "CDTIPOOPER": "01", "VRTOTALNF": 300.25},
            {"CDEMPRESA": "01", "CDFILIAL": "0001", "NRLANCTONF": "103", "DTLANCTONF": "2024-02-04", "CDTIPOOPER": "03", "VRTOTALNF": 77.00},
            {"CDEMPRESA": "01", "CDFILIAL": "0001", "NRLANCTONF": "104", "DTLANCTONF": "2024-03-04", "CDTIPOOPER": "01", "VRTOTALNF": 500.00}]
})";

// A JSON-RPC client over one connection, as any other program would write it.
class RpcClient {
public:
    explicit RpcClient(int port) : conn_(port) {}
    json Call(const std::string& method, json params) {
        json req = {{"jsonrpc", "2.0"}, {"id", ++id_}, {"method", method}, {"params", std::move(params)}};
        conn_.SendLine(req.dump());
        auto line = conn_.ReadLine();
        if (!line) throw std::runtime_error("no answer to " + method);
        json a = json::parse(*line);
        EXPECT_EQ(a["id"], id_);
        return a;
    }
    // The result of an accepted module call.
    json Ok(const std::string& method, json params) {
        json a = Call("HLV30512.rdmReceitaBruta." + method, std::move(params));
        EXPECT_TRUE(a.contains("result")) << a.dump();
        EXPECT_EQ(a["result"]["ok"], true) << method << ": " << a.dump();
        return a["result"];
    }
    json Rows(const std::string& method, json params) { return Ok(method, std::move(params))["data"]["rows"]; }

private:
    LineConnection conn_;
    int id_ = 0;
};

class ServerProgram : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(dir.path / "fixture.json") << kFixture;
    }
    std::unique_ptr<Child> Start(std::vector<std::string> extra = {}) {
        // Without logins unless a test asks for them ("--auth password" after these).
        std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--db", (dir.path / "db").string(), "--workers",
                                         "2", "--auth", "none"};
        args.insert(args.end(), extra.begin(), extra.end());
        auto c = std::make_unique<Child>(args, dir.path / "stderr");
        port = PortOf(c->ReadLine());
        return c;
    }
    // hlv-admin on the test's database, the password on its standard input.
    int Admin(const std::string& args) {
        std::string cmd = std::string("printf 'senha-da-maria\\n' | ") + kAdmin + " --db '" +
                          (dir.path / "db").string() + "' " + args + " >/dev/null 2>&1";
        return std::system(cmd.c_str());
    }
    // The fixture loaded, and user maria made with the right to read company 01.
    void LoadWithMaria() {
        ASSERT_EQ(std::system((std::string(kServer) + " --db '" + (dir.path / "db").string() + "' --load '" +
                               (dir.path / "fixture.json").string() + "' --exit 2>/dev/null")
                                  .c_str()),
                  0);
        ASSERT_EQ(Admin("user add maria"), 0);
        ASSERT_EQ(Admin("grant maria ler 01"), 0);
    }
    TempDir dir;
    int port = 0;
};

json ColumnsOf(const json& data) {
    json names = json::array();
    for (const auto& c : data["columns"]) names.push_back(c["name"]);
    return names;
}

TEST_F(ServerProgram, EveryMethodOverAPlainSocket) {
    auto server = Start({"--load", (dir.path / "fixture.json").string(), "--exit-with-stdin"});
    ASSERT_GT(port, 0) << ReadFile(dir.path / "stderr");
    RpcClient c(port);

    EXPECT_EQ(c.Call("system.listModules", json::array())["result"],
              json::array({"HLV30512.rdmReceitaBruta", "HLV30512.rdmImportaNFe"}));

    // Header: company and table.
    EXPECT_EQ(c.Rows("GetEmpresa", {"01"}), json::parse(R"([["01","COMERCIAL TESTE LTDA"]])"));
    EXPECT_EQ(c.Rows("GetEmpresa", {"T"}).size(), 2u);
    EXPECT_TRUE(c.Rows("GetEmpresa", {"09"}).empty());
    EXPECT_EQ(c.Rows("GetTabelaSN", {"01", "00001"}), json::parse(R"([["00001","ANEXO I - COMÉRCIO"]])"));
    EXPECT_EQ(c.Rows("GetTabelaSN", {"01", "T"}).size(), 2u);
    EXPECT_TRUE(c.Rows("GetTabelaSN", {"02", "T"}).empty());

    // Operation types: lists, lookup, checks, saving.
    EXPECT_EQ(c.Rows("GetTipoOper", {"C", "00001"}),
              json::parse(R"([["01","VENDA DE MERCADORIAS","S","C","00001"]])"));
    EXPECT_EQ(c.Rows("GetTipoOper", {"D", "00001"}), json::parse(R"([["02","DEVOLUÇÃO DE VENDA","E","D","00001"]])"));
    json lookup = c.Ok("GetPesqTipoOper", {"S", "T", "T", "S", "00001"});
    EXPECT_EQ(lookup["data"]["rows"], json::parse(R"([["03","VENDA PARA ENTREGA FUTURA","S"],["04","REMESSA PARA CONSERTO","S"]])"));
    EXPECT_EQ(lookup["byRef"]["2"], "T");
    EXPECT_EQ(c.Rows("GetPesqTipoOper", {"S", "03", "T", "N", ""}).size(), 1u);  // code exists
    EXPECT_EQ(c.Rows("GetPesqTipoOper", {"S", "03", "C", "S", "00001"}).size(), 1u);  // still free
    json typeColumns = c.Ok("GetTipoOper", {"C", "00001"})["data"]["columns"];
    json addType = {{"columns", typeColumns},
                    {"inserted", json::parse(R"([["03","VENDA PARA ENTREGA FUTURA","S","C","00001"]])")},
                    {"deleted", json::array()},
                    {"modified", json::array()}};
    json saved = c.Ok("SetTipoOper", {addType});
    EXPECT_TRUE(saved["data"].is_null());
    EXPECT_EQ(c.Rows("GetTipoOper", {"C", "00001"}).size(), 2u);
    EXPECT_TRUE(c.Rows("GetPesqTipoOper", {"S", "03", "C", "S", "00001"}).empty());  // classified now
    json again = c.Call("HLV30512.rdmReceitaBruta.SetTipoOper", {addType});
    EXPECT_EQ(again["result"]["ok"], false);
    EXPECT_NE(again["result"]["message"].get<std::string>().find("já cadastrado"), std::string::npos);

    // Months: the year, checks, a new month.
    json year = c.Ok("GetReceitaBruta", {"01", "2024", "00001"})["data"];
    EXPECT_EQ(ColumnsOf(year), json::parse(R"(["DTREFRECEITABR","IDSTATUSMES","VRRECEITABR","CDEMPRESA",
        "VRSALDOCOMPOE","VRSALDODEDUZ","VRSALDONEGMES","IDINFMANUAL","CDSIMPLESNACIONAL"])"));
    EXPECT_EQ(year["rows"], json::parse(R"([["2024-02-01","C",10.0,"01",10.0,0.0,0.0,"M","00001"]])"));
    EXPECT_EQ(c.Rows("GetSaldoNegativo", {"01", "2024-03-01", "00001"}), json::parse("[[0.0]]"));
    EXPECT_TRUE(c.Rows("GetSaldoNegativo", {"01", "2024-02-01", "00001"}).empty());
    EXPECT_EQ(c.Rows("GetVdReceitaBruta", {"01", "2024-02-01", "00001"}).size(), 1u);
    EXPECT_TRUE(c.Rows("GetVdReceitaBruta", {"01", "2024-06-01", "00001"}).empty());

    json newMonth = {{"columns", year["columns"]},
                     {"inserted", json::parse(R"([["2024-06-01","P",0,"01",0,0,0,"M","00001"]])")},
                     {"deleted", json::array()},
                     {"modified", json::array()}};
    c.Ok("SetReceitaBruta", {newMonth});
    json stat = c.Rows("GetReceitaByStat", {"01", "2024-01-01", "00001"});
    ASSERT_EQ(stat.size(), 1u);  // February ("C"); June is "P"
    EXPECT_EQ(stat[0][1], "2024-02-01");
    // March has notes and no row yet: the next month a calculation works out.
    EXPECT_EQ(c.Rows("ProxReceitaBruta", {"01", "2024-02-01", "00001"})[0][1], "2024-03-01");
    EXPECT_EQ(c.Rows("ProxReceitaBruta", {"01", "2024-03-01", "00001"})[0][1], "2024-06-01");
    EXPECT_TRUE(c.Rows("ProxReceitaBruta", {"01", "2024-06-01", "00001"}).empty());

    // Calculation from January: 1000 - 1250.50 leaves 250.50 carried into
    // February, whose notes are 300.25 of type "01" and 77.00 of type "03",
    // classified above; June has no notes and keeps its typed zeros.
    json calc = c.Ok("CalculaReceitaBruta", {"01", "2024-01-01", "00001"});
    EXPECT_EQ(calc["byRef"]["1"], "2024-01-01");
    json calculated = c.Rows("GetReceitaBruta", {"01", "2024", "00001"});
    EXPECT_EQ(calculated, json::parse(R"([
        ["2024-01-01","C",0.0,"01",1000.0,1250.5,250.5,null,"00001"],
        ["2024-02-01","C",126.75,"01",377.25,0.0,0.0,null,"00001"],
        ["2024-03-01","C",500.0,"01",500.0,0.0,0.0,null,"00001"],
        ["2024-06-01","C",0.0,"01",0.0,0.0,0.0,"M","00001"]])"));

    // Block and unblock.
    json notes = c.Rows("GetNotasPeriodo", {"01", "2024-02-01", "00001"});
    EXPECT_EQ(notes, json::parse(R"([["0001","103"],["0002","102"]])"));
    c.Ok("BloqueiaReceita", {"01", "2024-02-01", "B", "00001"});
    EXPECT_EQ(c.Rows("GetVdReceitaBruta", {"01", "2024-02-01", "00001"})[0][2], "B");
    json twice = c.Call("HLV30512.rdmReceitaBruta.BloqueiaReceita", {"01", "2024-02-01", "B", "00001"});
    EXPECT_EQ(twice["result"]["message"], "O mês 02/2024 já está bloqueado.");
    c.Ok("BloqueiaReceita", {"01", "2024-02-01", "D", "00001"});
    EXPECT_EQ(c.Rows("GetVdReceitaBruta", {"01", "2024-02-01", "00001"})[0][2], "C");

    // Refusals are answers, protocol faults are errors.
    json badYear = c.Call("HLV30512.rdmReceitaBruta.GetReceitaBruta", {"01", "20x4", "00001"});
    EXPECT_EQ(badYear["result"]["ok"], false);
    EXPECT_EQ(c.Call("HLV30512.rdmReceitaBruta.GetEmpresa", json::array())["error"]["code"], -32602);
    EXPECT_EQ(c.Call("HLV30512.rdmReceitaBruta.Nada", json::array())["error"]["code"], -32601);

    server->CloseStdin();
    EXPECT_EQ(server->Wait(), 0);
    std::string log = ReadFile(dir.path / "stderr");
    EXPECT_NE(log.find("standard input closed"), std::string::npos) << log;
    EXPECT_NE(log.find("refused HLV30512.rdmReceitaBruta.SetTipoOper"), std::string::npos) << log;
    EXPECT_NE(log.find("closed (server stopping)"), std::string::npos) << log;
}

TEST_F(ServerProgram, SigtermStopsCleanlyAndTheDataStays) {
    {
        auto server = Start({"--load", (dir.path / "fixture.json").string()});
        ASSERT_GT(port, 0) << ReadFile(dir.path / "stderr");
        RpcClient c(port);
        c.Ok("BloqueiaReceita", {"01", "2024-02-01", "B", "00001"});
        server->Signal(SIGTERM);
        EXPECT_EQ(server->Wait(), 0);
        EXPECT_NE(ReadFile(dir.path / "stderr").find("received SIGTERM"), std::string::npos);
    }
    auto server = Start();
    ASSERT_GT(port, 0) << ReadFile(dir.path / "stderr");
    RpcClient c(port);
    EXPECT_EQ(c.Rows("GetVdReceitaBruta", {"01", "2024-02-01", "00001"})[0][2], "B");
    server->Signal(SIGINT);
    EXPECT_EQ(server->Wait(), 0);
}

TEST_F(ServerProgram, CommandLine) {
    auto run = [&](std::vector<std::string> args, std::string* out = nullptr, const std::string& xdg = {},
                   const std::string& home = {}) {
        Child c(args, dir.path / "stderr", xdg, 0, home);
        c.CloseStdin();
        std::string text = c.ReadAll();
        if (out) *out = text;
        return c.Wait();
    };
    std::string out;
    EXPECT_EQ(run({"--help"}, &out), 0);
    EXPECT_NE(out.find("--listen"), std::string::npos);
    EXPECT_NE(out.find("--exit-with-stdin"), std::string::npos);
    EXPECT_EQ(out.rfind("Uso: hlv-server [OPÇÕES]\n", 0), 0u) << out;
    EXPECT_EQ(run({"--version"}, &out), 0);
    EXPECT_EQ(out.rfind("hlv-server ", 0), 0u);
    EXPECT_EQ(run({"--bogus"}), 2);
    EXPECT_EQ(ReadFile(dir.path / "stderr"), "hlv-server: opção desconhecida '--bogus'\nVeja 'hlv-server --help'.\n");
    EXPECT_EQ(run({"--exit"}), 2);
    EXPECT_EQ(run({"--listen", "nowhere"}), 2);
    EXPECT_EQ(run({"--workers", "0"}), 2);
    EXPECT_EQ(run({"--tls-cert", "cert.pem"}), 2);  // without its key
    // Off the loopback, passwords and fiscal data would cross the network in the clear.
    for (const char* address : {"0.0.0.0:0", "[::]:0", "192.0.2.1:5030"}) {
        EXPECT_EQ(run({"--listen", address}), 2) << address;
        EXPECT_NE(ReadFile(dir.path / "stderr").find("precisa de TLS (--tls-cert e --tls-key) e de autenticação"),
                  std::string::npos)
            << address;
    }
    // With TLS but without authentication anyone on the network could do everything.
    EXPECT_EQ(run({"--listen", "0.0.0.0:0", "--tls-cert", "c.pem", "--tls-key", "k.pem", "--auth", "none"}), 2);
    EXPECT_NE(ReadFile(dir.path / "stderr").find("precisa de autenticação (--auth password)"), std::string::npos);
    EXPECT_EQ(run({"--auth", "off"}), 2);
    EXPECT_NE(ReadFile(dir.path / "stderr").find("--auth aceita password ou none"), std::string::npos);
    for (const char* address : {"127.0.0.2:0", "[::1]:0"}) {
        EXPECT_EQ(run({"--listen", address, "--db", (dir.path / "loop.db").string(), "--demo", "--exit"}), 0)
            << address;
    }

    std::string db = (dir.path / "cli.db").string();
    std::ofstream(dir.path / "bad.json") << R"({"notes":[{"CDEMPRESA":"01"}]})";
    EXPECT_EQ(run({"--db", db, "--load", (dir.path / "bad.json").string(), "--exit"}), 1);
    EXPECT_NE(ReadFile(dir.path / "stderr").find("notes[0]"), std::string::npos);
    EXPECT_EQ(run({"--db", db, "--load", (dir.path / "fixture.json").string(), "--exit"}), 0);
    EXPECT_EQ(run({"--db", db, "--load", (dir.path / "fixture.json").string(), "--exit"}), 1);  // already there
    EXPECT_NE(ReadFile(dir.path / "stderr").find("companies[0]"), std::string::npos);

    // Without --db the database goes to the user's data folder, created as needed.
    EXPECT_EQ(run({"--demo", "--exit"}, nullptr, (dir.path / "xdg").string()), 0);
    EXPECT_TRUE(fs::exists(dir.path / "xdg" / "hlv30512" / "receita-bruta.db"));
    // A relative XDG_DATA_HOME is no folder to use: HOME's default is taken.
    fs::create_directories(dir.path / "home");
    EXPECT_EQ(run({"--demo", "--exit"}, nullptr, "relative-xdg", (dir.path / "home").string()), 0);
    EXPECT_TRUE(fs::exists(dir.path / "home" / ".local" / "share" / "hlv30512" / "receita-bruta.db"));
    // With neither, no database is made in whatever folder the server was started from.
    EXPECT_EQ(run({"--demo", "--exit"}, nullptr, "relative-xdg", "-"), 1);
    EXPECT_NE(ReadFile(dir.path / "stderr").find("nem XDG_DATA_HOME (um caminho absoluto) nem HOME"), std::string::npos)
        << ReadFile(dir.path / "stderr");
}

TEST_F(ServerProgram, DemoServesAtOnce) {
    auto server = Start({"--demo", "--exit-with-stdin"});
    ASSERT_GT(port, 0) << ReadFile(dir.path / "stderr");
    RpcClient c(port);
    EXPECT_GE(c.Rows("GetEmpresa", {"T"}).size(), 3u);
    EXPECT_EQ(c.Rows("GetReceitaBruta", {"01", "2024", "00001"}).size(), 12u);
    server->CloseStdin();
    EXPECT_EQ(server->Wait(), 0);
}


// Users are made with hlv-admin on the database file (the password on its
// standard input); the server then asks every connection to log in.
TEST_F(ServerProgram, WithAuthenticationOnlyALoggedInUserIsAnsweredWithItsRights) {
    ASSERT_NO_FATAL_FAILURE(LoadWithMaria());
    auto server = Start({"--auth", "password", "--exit-with-stdin"});
    ASSERT_GT(port, 0) << ReadFile(dir.path / "stderr");
    RpcClient c(port);
    EXPECT_EQ(c.Call("system.listModules", json::array())["error"]["code"], -32010);
    EXPECT_EQ(c.Call("system.login", {"maria", "errada"})["error"]["code"], -32011);
    EXPECT_EQ(c.Call("system.login", {"maria", "senha-da-maria"})["result"]["user"], "maria");
    EXPECT_EQ(c.Rows("GetEmpresa", {"T"}), json::parse(R"([["01","COMERCIAL TESTE LTDA"]])"));
    json refused = c.Call("HLV30512.rdmReceitaBruta.BloqueiaReceita", {"01", "2024-01-01", "B", "00001"})["result"];
    EXPECT_EQ(refused["ok"], false);
    EXPECT_NE(ReadFile(dir.path / "stderr").find("user maria: refused"), std::string::npos);
    EXPECT_EQ(ReadFile(dir.path / "stderr").find("senha-da-maria"), std::string::npos);
}

// A query the server answers from memory still checks the rights on every
// call: hlv-admin, another process on the file, revokes one and the next
// call is refused; granted again, the call is answered as before.
TEST_F(ServerProgram, ARightRevokedByTheAdminToolRefusesTheNextQuery) {
    ASSERT_NO_FATAL_FAILURE(LoadWithMaria());
    auto server = Start({"--auth", "password", "--exit-with-stdin"});
    ASSERT_GT(port, 0) << ReadFile(dir.path / "stderr");
    RpcClient c(port);
    ASSERT_EQ(c.Call("system.login", {"maria", "senha-da-maria"})["result"]["user"], "maria");
    const json year = {"01", "2024", "00001"};
    const json rows = c.Rows("GetReceitaBruta", year);
    ASSERT_EQ(rows.size(), 1u) << rows.dump();
    EXPECT_EQ(c.Rows("GetReceitaBruta", year), rows);
    ASSERT_EQ(Admin("revoke maria ler 01"), 0);
    for (int i = 0; i < 2; ++i) {
        json refused = c.Call("HLV30512.rdmReceitaBruta.GetReceitaBruta", year)["result"];
        EXPECT_EQ(refused["ok"], false) << refused.dump();
    }
    ASSERT_EQ(Admin("grant maria ler 01"), 0);
    EXPECT_EQ(c.Rows("GetReceitaBruta", year), rows);
    server->CloseStdin();
    EXPECT_EQ(server->Wait(), 0);
}

// Two servers on one SQLite file: what one stores, the other's next query
// answers, though it had answered the same query from memory before.
TEST_F(ServerProgram, TwoServersOnOneFileEachAnswerWhatTheOtherStored) {
    auto first = Start({"--load", (dir.path / "fixture.json").string(), "--exit-with-stdin"});
    ASSERT_GT(port, 0) << ReadFile(dir.path / "stderr");
    RpcClient reader(port);
    auto second = Start({"--exit-with-stdin"});
    ASSERT_GT(port, 0) << ReadFile(dir.path / "stderr");
    RpcClient writer(port);
    const json year = {"01", "2024", "00001"};
    auto status = [&] {
        json rows = reader.Rows("GetReceitaBruta", year);
        return rows.size() == 1 ? rows[0][1].get<std::string>() : std::string("?");
    };
    EXPECT_EQ(status(), "C");
    EXPECT_EQ(status(), "C");
    writer.Ok("BloqueiaReceita", {"01", "2024-02-01", "B", "00001"});
    EXPECT_EQ(status(), "B");
    EXPECT_EQ(status(), "B");
    writer.Ok("BloqueiaReceita", {"01", "2024-02-01", "D", "00001"});
    EXPECT_EQ(status(), "C");
    // The second was started holding the first one's end of its standard
    // input too: it stops first.
    for (auto* server : {&second, &first}) {
        (*server)->CloseStdin();
        EXPECT_EQ((*server)->Wait(), 0);
    }
}

// ---- what no client and no state of the disk may do to the server

// Runs the program to its end, standard input closed; its exit status.
int RunToEnd(const std::vector<std::string>& args, const fs::path& errFile, const std::string& xdg = {},
             uid_t runAs = 0) {
    Child c(args, errFile, xdg, runAs);
    c.CloseStdin();
    c.ReadAll();
    return c.Wait();
}

TEST_F(ServerProgram, ADatabaseItCannotWriteIsRefusedAtStart) {
    std::string db = (dir.path / "shared.db").string();
    ASSERT_EQ(RunToEnd({"--db", db, "--demo", "--exit"}, dir.path / "stderr"), 0);
    // Readable by everyone, writable by its owner only; the server runs as another user.
    fs::permissions(db, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
    fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    uid_t other = 0;
    if (::geteuid() == 0) other = 65534;  // nobody
    else fs::permissions(db, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(RunToEnd({"--listen", "127.0.0.1:0", "--db", db}, dir.path / "stderr", {}, other), 1);
    std::string err = ReadFile(dir.path / "stderr");
    EXPECT_NE(err.find("não pode ser gravado"), std::string::npos) << err;
    EXPECT_NE(err.find("o servidor não foi iniciado"), std::string::npos) << err;
    EXPECT_EQ(err.find("listening"), std::string::npos) << err;
}

TEST_F(ServerProgram, ADamagedDatabaseIsRefusedAtStart) {
    std::string db = (dir.path / "damaged.db").string();
    ASSERT_EQ(RunToEnd({"--db", db, "--demo", "--exit"}, dir.path / "stderr"), 0);
    ASSERT_GT(fs::file_size(db), 8u * 4096u);
    {
        std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(2 * 4096);  // the pages after the schema's
        std::string garbage(4096 * 4, '\xA5');
        f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    EXPECT_EQ(RunToEnd({"--listen", "127.0.0.1:0", "--db", db}, dir.path / "stderr"), 1);
    std::string err = ReadFile(dir.path / "stderr");
    EXPECT_NE(err.find("está danificado (quick_check"), std::string::npos) << err;
    EXPECT_NE(err.find("; o servidor não foi iniciado"), std::string::npos) << err;
}

// A file that is no database at all (a wrong --db) is said so in Portuguese.
TEST_F(ServerProgram, AFileThatIsNoDatabaseIsRefusedAtStart) {
    std::string db = (dir.path / "notes.txt").string();
    std::ofstream(db) << std::string(8192, 'x');
    EXPECT_EQ(RunToEnd({"--listen", "127.0.0.1:0", "--db", db}, dir.path / "stderr"), 1);
    std::string err = ReadFile(dir.path / "stderr");
    EXPECT_NE(err.find("hlv-server: o banco de dados '" + db +
                       "' está danificado ou não é um banco de dados do SQLite ("),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("; o servidor não foi iniciado"), std::string::npos) << err;
    EXPECT_EQ(err.find("listening"), std::string::npos) << err;
}

TEST_F(ServerProgram, ANewDatabaseAndItsFolderAreForTheOwnerOnly) {
    fs::path xdg = dir.path / "xdg";
    ASSERT_EQ(RunToEnd({"--demo", "--exit"}, dir.path / "stderr", xdg.string()), 0);
    auto others = [](const fs::path& p) {
        return fs::status(p).permissions() & (fs::perms::group_all | fs::perms::others_all);
    };
    EXPECT_EQ(others(xdg), fs::perms::none);
    EXPECT_EQ(others(xdg / "hlv30512"), fs::perms::none);
    EXPECT_EQ(others(xdg / "hlv30512" / "receita-bruta.db"), fs::perms::none);
}

TEST_F(ServerProgram, LoadReadsNoMoreThanItsLimit) {
    std::string db = (dir.path / "db").string();
    EXPECT_EQ(RunToEnd({"--db", db, "--load", "/dev/zero", "--exit"}, dir.path / "stderr"), 1);
    std::string err = ReadFile(dir.path / "stderr");
    EXPECT_NE(err.find("o arquivo de fixture '/dev/zero' tem mais de 268435456 bytes"), std::string::npos) << err;
}

TEST_F(ServerProgram, WhatAClientSendsCannotForgeALogLineNorHideARequest) {
    auto server = Start({"--demo", "--exit-with-stdin"});
    ASSERT_GT(port, 0) << ReadFile(dir.path / "stderr");
    LineConnection c(port);
    json forged = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "x\n2026-12-18 10:00:00 hlv-server: listening 0.0.0.0:1"}};
    c.SendLine(forged.dump());
    EXPECT_EQ(json::parse(*c.ReadLine())["error"]["code"], -32601);
    c.SendRaw(std::string(R"({"jsonrpc":"2.0","id":2,"method":"system.listModules"})") + '\0' + "hidden\n");
    json nul = json::parse(*c.ReadLine());
    EXPECT_EQ(nul["error"]["code"], -32700);
    EXPECT_TRUE(nul["id"].is_null());
    server->CloseStdin();
    EXPECT_EQ(server->Wait(), 0);
    std::string err = ReadFile(dir.path / "stderr");
    EXPECT_EQ(err.find("\n2026-12-18 10:00:00 hlv-server: listening"), std::string::npos) << err;
    EXPECT_NE(err.find("x\\n2026-12-18"), std::string::npos) << err;
}

}  // namespace
