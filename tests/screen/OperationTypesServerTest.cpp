// The operation-type lists against the real application server of the build
// (hlv-server, started here as a child process on a free loopback port with a
// database of its own): adding a type to each list and deleting one persist
// across a refresh and a restart of the server.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/net/RpcChannel.h"
#include "platform/ui/Mask.h"
#include "tests/screen/OperationTypesHelpers.h"

using namespace hlv;

namespace {

// Runs the screen against a real hlv-server process in place of the recording fake. The fixture
// makes a temporary directory, starts the server on a database in it, points the host
// configuration at the port the server reports and only then creates the screen. The test adds and
// deletes types through the toolbar, refreshes, then stops the server and starts it again on the
// same database to see what was kept. If the server binary is not in the build tree, the test is
// skipped.
std::string ExecutableDir() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    // readlink writes no terminating zero, so the string is built from the returned length.
    std::string path(buf, static_cast<std::size_t>(n));
    return path.substr(0, path.find_last_of('/'));
}

// hlv-server in the build tree: <build>/server/hlv-server beside <build>/tests/screen.
std::string ServerPath() {
    const std::string path = ExecutableDir() + "/../../server/hlv-server";
    // An empty result means that there is no executable server; SetUp and TearDown both test for
    // it.
    return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

// hlv-server as a child process: it listens on 127.0.0.1 with a port the
// system picks, says where on its first output line, and stops when its
// standard input closes.
class ServerProcess {
public:
    // Also ends the child when a test leaves early. Stop does nothing if the process was stopped
    // before.
    ~ServerProcess() { Stop(); }

    // The server's log goes to logFile.
    void Start(const std::string& exe, const std::vector<std::string>& extra, const std::string& logFile) {
        // In each pair index 0 is the read end and index 1 the write end. "out" carries the
        // child's output to the test, "in" is the child's standard input.
        int out[2], in[2];
        if (::pipe(out) != 0 || ::pipe(in) != 0) throw std::runtime_error("pipe failed");
        std::vector<std::string> args = {exe, "--listen", "127.0.0.1:0", "--auth", "none", "--exit-with-stdin", "--workers", "2"};
        args.insert(args.end(), extra.begin(), extra.end());
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        // The child must not return into the test code: it either becomes the server or ends with
        // _exit, which skips the exit handlers of the test program.
        if (pid_ == 0) {
            // Append mode keeps the log of the first run when the server is started again with the
            // same file. If the file cannot be opened, the child keeps the inherited error output.
            const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (log >= 0) ::dup2(log, 2);
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[0]);
            ::close(in[1]);
            ::close(out[0]);
            ::close(out[1]);
            // execv wants writable pointers and a closing null. They point into args, which stays
            // alive in the child's own copy of the memory until the program is replaced.
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(exe.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // The parent keeps one end of each pipe and has closed the other two. Had it kept out[1]
        // open, a server that died early would not show as end of file in ReadPort.
        stdin_ = in[1];
        stdout_ = out[0];
        // Blocks until the server has named its port, so a Start that returns means a server that
        // is listening.
        port_ = ReadPort();
    }

    void Stop() {
        // Makes a second call harmless: TearDown stops the server and the destructor calls Stop
        // again.
        if (pid_ <= 0) return;
        ::close(stdin_);
        ::close(stdout_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        // With WNOHANG, waitpid gives 0 while the child still runs. Closing its input above asks
        // it to end; after ten seconds it is killed and then waited for, so no zombie stays
        // behind.
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Leaves the object ready for another Start, which the restart relies on.
        pid_ = -1;
    }

    int Port() const { return port_; }

private:
    // Reads the "listening 127.0.0.1:PORT" line, within 20 seconds.
    int ReadPort() {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (line.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) throw std::runtime_error("hlv-server did not say where it listens");
            pollfd p{stdout_, POLLIN, 0};
            // A timeout or an interrupted wait goes round again; the deadline test at the top of
            // the loop decides when to give up.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char c;
            // One byte at a time, so nothing after the newline is taken. A result other than 1
            // means end of file or an error.
            if (::read(stdout_, &c, 1) != 1) throw std::runtime_error("hlv-server exited before listening");
            line += c;
        }
        const auto colon = line.rfind(':');
        if (line.rfind("listening ", 0) != 0 || colon == std::string::npos)
            throw std::runtime_error("unexpected first line of hlv-server: " + line);
        return std::stoi(line.substr(colon + 1));
    }

    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    int port_ = 0;
};

// Of the five types, 10 is classified as composing and 20 as deducting. That leaves 12 (S), 21 and
// 31 (both E) free, and the counts in the test rest on it.
const char* const kFixture = R"({
  "companies": [{"CDEMPRESA": "01", "NMEMPRESA": "COMERCIAL EXEMPLO LTDA"}],
  "tables": [{"CDEMPRESA": "01", "CDSIMPLESNACIONAL": "00001", "NMSIMPLESNACIONAL": "ANEXO I - COMÉRCIO"}],
  "operationTypes": [
    {"CDTIPOOPER": "10", "NMTIPOOPER": "VENDA DE MERCADORIAS", "IDENTRSAIDOP": "S"},
    {"CDTIPOOPER": "12", "NMTIPOOPER": "PRESTAÇÃO DE SERVIÇOS", "IDENTRSAIDOP": "S"},
    {"CDTIPOOPER": "20", "NMTIPOOPER": "DEVOLUÇÃO DE VENDA", "IDENTRSAIDOP": "E"},
    {"CDTIPOOPER": "21", "NMTIPOOPER": "COMPRA PARA REVENDA", "IDENTRSAIDOP": "E"},
    {"CDTIPOOPER": "31", "NMTIPOOPER": "RETORNO DE CONSERTO", "IDENTRSAIDOP": "E"}
  ],
  "classifications": [
    {"CDSIMPLESNACIONAL": "00001", "CDTIPOOPER": "10", "IDTIPOOPERREC": "C"},
    {"CDSIMPLESNACIONAL": "00001", "CDTIPOOPER": "20", "IDTIPOOPERREC": "D"}
  ]
})";

class OperationTypesOnTheServer : public OperationTypesFixture {
protected:
    // The screen must wait until the transport and the server are in place, so SetUp creates it
    // itself.
    OperationTypesOnTheServer() { createOnSetUp = false; }

    void SetUp() override {
        exe_ = ServerPath();
        if (exe_.empty()) GTEST_SKIP() << "hlv-server is not built in this build tree";
        // mkdtemp replaces the X characters in place and so needs a writable array, not a literal.
        char dir[] = "/tmp/hlv-optypes-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        dir_ = dir;
        std::ofstream(dir_ + "/fixture.json") << kFixture;
        OperationTypesFixture::SetUp();
        // The real transport instead of the fixture's recording fake.
        tcp_ = std::make_unique<TDefaultChannelScope>(TChannelFactory{});
        StartServer(true);
        CreateScreen();
        ASSERT_NE(frm, nullptr);
    }

    void TearDown() override {
        // GoogleTest calls TearDown after a skipped SetUp too. In that case the base SetUp has not
        // run, so nothing may be undone.
        if (exe_.empty()) return;
        // Undoes SetUp in reverse: the screen goes while its server still answers, then the
        // server, the channel scope and the base fixture.
        DestroyScreen();
        server_.Stop();
        tcp_.reset();
        OperationTypesFixture::TearDown();
        // rmdir removes only an empty directory, so the files are named one by one; a name that
        // does not exist just makes unlink fail, which is ignored.
        for (const char* f : {"/fixture.json", "/server.log", "/hlv.db", "/hlv.db-wal", "/hlv.db-shm"}) ::unlink((dir_ + f).c_str());
        ::rmdir(dir_.c_str());
    }

    void StartServer(bool load) {
        std::vector<std::string> args = {"--db", dir_ + "/hlv.db"};
        // The fixture is loaded on the first start only. A restart without it shows what the
        // database itself has kept.
        if (load) args.insert(args.end(), {"--load", dir_ + "/fixture.json"});
        server_.Start(exe_, args, dir_ + "/server.log");
        // Set on each start, since the system may pick a different port.
        Host().SetConfiguration(THostConfig{"127.0.0.1", server_.Port()});
    }

    // The header checked against the server and both lists loaded.
    void OpenHeader() {
        ASSERT_TRUE(Type(frm->medEmpresa, "1"));
        ASSERT_TRUE(Type(frm->medTabelaSN, "1"));
        ASSERT_TRUE(Focus(frm->dbgPadrao));
        ASSERT_EQ(HostErrors(), Strings{});
        ASSERT_EQ(Compoe().State(), dsBrowse);
        ASSERT_EQ(Deduz().State(), dsBrowse);
    }

    static Strings Codes(TClientDataSet& list) {
        Strings out;
        // Walks the dataset's own cursor and leaves it at the end, so callers must position the
        // list again before they read a particular row.
        for (list.First(); !list.Eof(); list.Next()) out.push_back(list.FieldByName("CDTIPOOPER").AsString());
        return out;
    }

    std::string exe_, dir_;
    ServerProcess server_;
    std::unique_ptr<TDefaultChannelScope> tcp_;
};

TEST_F(OperationTypesOnTheServer, AddedAndDeletedTypesPersistAcrossARefreshAndARestart) {
    OpenHeader();
    EXPECT_EQ(Codes(Compoe()), (Strings{"10"}));
    EXPECT_EQ(Codes(Deduz()), (Strings{"20"}));

    // A typed composing type.
    ASSERT_TRUE(Focus(frm->dbgPadrao));
    ASSERT_TRUE(Incluir());
    ASSERT_TRUE(TypeCell("12"));
    ASSERT_TRUE(Confirmar());
    ASSERT_EQ(HostErrors(), Strings{});
    EXPECT_EQ(Compoe().ChangeCount(), 0);

    // A deducting type picked in the lookup, which offers only unclassified types.
    ASSERT_TRUE(Focus(frm->dbgDeduzRec));
    ASSERT_TRUE(Incluir());
    Host().QueuePickWhere("CDTIPOOPER", "31");
    ASSERT_TRUE(ClickEditButton(frm->dbgDeduzRec));
    ASSERT_FALSE(Host().Picks().empty());
    // The deducting lookup covers both kinds. 10 and 20 were classified from the start and 12 was
    // added a step earlier, which leaves 21 and 31.
    EXPECT_EQ(Host().Picks().back().rowCount, 2) << "21 and 31 are the entry types still free";
    ASSERT_TRUE(Confirmar());
    ASSERT_EQ(HostErrors(), Strings{});

    // The deducting type that came with the fixture is deleted.
    Deduz().First();
    ASSERT_EQ(Deduz().FieldByName("CDTIPOOPER").AsString(), "20");
    Host().QueueYes();
    ASSERT_TRUE(Excluir());
    ASSERT_EQ(HostErrors(), Strings{});
    // One refresh for each of the three saves: 12 added, 31 added, 20 deleted.
    EXPECT_EQ(Host().CacheRefreshes().size(), 3u);

    ASSERT_TRUE(Verificar());
    EXPECT_EQ(Codes(Compoe()), (Strings{"10", "12"}));
    EXPECT_EQ(Codes(Deduz()), (Strings{"31"}));
    Compoe().Last();
    EXPECT_EQ(Compoe().FieldByName("NMTIPOOPER").AsString(), "PRESTAÇÃO DE SERVIÇOS");
    EXPECT_EQ(Compoe().FieldByName("IDTIPOOPERREC").AsString(), "C");
    EXPECT_EQ(Deduz().FieldByName("IDTIPOOPERREC").AsString(), "D");

    // A type classified already is refused by the server's own answer.
    ASSERT_TRUE(Focus(frm->dbgDeduzRec));
    ASSERT_TRUE(Incluir());
    ASSERT_TRUE(TypeCell("12"));
    // 12 was put in the composing list above, and a type may be classified only once per table, so
    // the check on leaving the code fails.
    EXPECT_FALSE(Tab());
    EXPECT_EQ(HostErrors(), (Strings{"Tipo de operação já cadastrado."}));
    Host().QueueYes();
    ASSERT_TRUE(Cancelar());

    // The server restarts on the same database; a new screen finds the same lists.
    DestroyScreen();
    server_.Stop();
    StartServer(false);
    ClearHost();
    CreateScreen();
    ASSERT_NE(frm, nullptr);
    OpenHeader();
    EXPECT_EQ(Codes(Compoe()), (Strings{"10", "12"}));
    EXPECT_EQ(Codes(Deduz()), (Strings{"31"}));
}

}  // namespace
