// The server's configuration file: its lines as the arguments they stand
// for, their errors naming file and line, the command line winning over the
// file, and the log written for the journal without a time of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/app/ConfigFile.h"
#include "server/base/Log.h"

using namespace hlv::server;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() /
               ("hlv-config-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path Write(const std::string& name, const std::string& text) const {
        std::ofstream(path / name, std::ios::binary) << text;
        return path / name;
    }
};

std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const UsageError& e) {
        return e.what();
    }
    return {};
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(ConfigFile, LinesBecomeTheArgumentsTheyStandFor) {
    const std::string text =
        "# the server of the department\n"
        "\n"
        "listen = [::1]:5030\n"
        "  workers=3   \r\n"
        "db = /var/lib/hlv30512/receita bruta.db\n"
        "demo = yes\n"
        "exit-with-stdin = no\n";
    const std::vector<std::string> expected = {"--listen=[::1]:5030", "--workers=3",
                                               "--db=/var/lib/hlv30512/receita bruta.db", "--demo"};
    EXPECT_EQ(ConfigArguments(text, "s.conf"), expected);
    // A '#' after a value belongs to the value: comments take whole lines.
    EXPECT_EQ(ErrorOf([&] { ConfigArguments("max-connections = 10 # x\n", "s.conf"); }),
              "s.conf:1: --max-connections precisa de um número inteiro de 1 a 100000, não '10 # x'");
}

TEST(ConfigFile, ABadLineIsNamedWithItsFileAndNumber) {
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"listen 127.0.0.1:5030", "server.conf:2: esperado 'opção = valor', não 'listen 127.0.0.1:5030'"},
        {"--listen = 127.0.0.1:5030", "server.conf:2: '--listen' não é um nome de opção"},
        {"Workers = 4", "server.conf:2: 'Workers' não é um nome de opção"},
        {"= 4", "server.conf:2: '' não é um nome de opção"},
        {"workers =", "server.conf:2: workers está sem valor"},
        {"config = other.conf", "server.conf:2: 'config' não cabe num arquivo de configuração"},
        {"help = yes", "server.conf:2: 'help' não cabe num arquivo de configuração"},
        {"version = yes", "server.conf:2: 'version' não cabe num arquivo de configuração"},
        {"workers = 0", "server.conf:2: --workers precisa de um número inteiro de 1 a 256, não '0'"},
        {"listen = nowhere", "server.conf:2: --listen: informe HOST:PORTA, não \"nowhere\""},
        {"listen = [::1:5030", "server.conf:2: --listen: endereço IPv6 mal escrito \"[::1\" (escreva [ENDEREÇO]:PORTA)"},
        {"listen = 127.0.0.1:65536", "server.conf:2: --listen: a porta 65536 está fora do intervalo de 0 a 65535"},
        {"demo = sometimes", "server.conf:2: --demo não aceita valor"},
        {"colour = blue", "server.conf:2: opção desconhecida '--colour=blue'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf([&] { ConfigArguments(std::string("# first line\n") + c.line + "\n", "server.conf"); }),
                  c.error)
            << c.line;
}

TEST(ConfigFile, TheCommandLineWinsOverTheFile) {
    TempDir dir;
    const auto conf = dir.Write("server.conf", "listen = 127.0.0.3:6000\nworkers = 3\ndb = /srv/file.db\n");
    Options o = ParseOptionsWithConfig({"--config", conf.string(), "--workers", "5"}, "/nonexistent/default.conf");
    EXPECT_EQ(o.server.workers, 5u);
    EXPECT_EQ(o.server.address, "127.0.0.3");
    EXPECT_EQ(o.server.port, 6000);
    EXPECT_EQ(o.db, "/srv/file.db");

    o = ParseOptionsWithConfig({"--db=/tmp/mine.db", "--config=" + conf.string()}, "/nonexistent/default.conf");
    EXPECT_EQ(o.db, "/tmp/mine.db") << "the command line wins wherever --config stands";
    EXPECT_EQ(o.server.workers, 3u);
}

TEST(ConfigFile, TheDefaultFileIsReadWhenPresentAndSkippedWhenNot) {
    TempDir dir;
    const auto conf = dir.Write("server.conf", "workers = 7\n");
    EXPECT_EQ(ParseOptionsWithConfig({}, conf.string()).server.workers, 7u);
    EXPECT_EQ(ParseOptionsWithConfig({}, (dir.path / "absent.conf").string()).server.workers,
              DefaultOptions().server.workers);
}

TEST(ConfigFile, OptionsThatGoTogetherMayComeFromFileAndCommandLine) {
    TempDir dir;
    const auto conf = dir.Write("server.conf", "demo = yes\n");
    Options o = ParseOptionsWithConfig({"--config", conf.string(), "--exit"}, {});
    EXPECT_TRUE(o.demo);
    EXPECT_TRUE(o.exit);
}

TEST(ConfigFile, AMissingOrBrokenFileIsAnErrorExceptForHelpAndVersion) {
    TempDir dir;
    const std::string missing = (dir.path / "missing.conf").string();
    EXPECT_EQ(ErrorOf([&] { ParseOptionsWithConfig({"--config", missing}, {}); }),
              "não foi possível ler o arquivo de configuração " + missing + ": No such file or directory");
    EXPECT_EQ(ErrorOf([&] { ParseOptionsWithConfig({"--config"}, {}); }), "--config precisa de um nome de arquivo");
    EXPECT_EQ(ErrorOf([&] { ParseOptionsWithConfig({"--config="}, {}); }), "--config precisa de um nome de arquivo");

    const auto broken = dir.Write("broken.conf", "workers = many\n");
    EXPECT_NE(ErrorOf([&] { ParseOptionsWithConfig({}, broken.string()); }).find("broken.conf:1: --workers"),
              std::string::npos);
    EXPECT_TRUE(ParseOptionsWithConfig({"--version"}, broken.string()).version);
    EXPECT_TRUE(ParseOptionsWithConfig({"--config", missing, "--help"}, {}).help);
}

TEST(JournalStream, OnlyTheStreamJournalStreamNamesIsTheJournal) {
    TempDir dir;
    const auto file = dir.Write("err", "");
    const int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    const std::string self = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    const std::string other = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino + 1);
    EXPECT_TRUE(IsJournalStream(self.c_str(), fd));
    EXPECT_FALSE(IsJournalStream(other.c_str(), fd));
    EXPECT_FALSE(IsJournalStream("", fd));
    EXPECT_FALSE(IsJournalStream(nullptr, fd));
    ::close(fd);
}

// The program under its configuration file, once with standard error as the
// journal's stream and once as a plain file.
TEST(JournalStream, TheServerLeavesTheTimeToTheJournal) {
    TempDir dir;
    const auto conf = dir.Write("server.conf", "demo = yes\nexit = yes\n");
    for (bool journal : {true, false}) {
        const auto err = dir.Write(journal ? "journal.err" : "plain.err", "");
        struct stat st {};
        ASSERT_EQ(::stat(err.c_str(), &st), 0);
        std::string env = journal ? "JOURNAL_STREAM=" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)
                                  : "JOURNAL_STREAM=";
        const std::string command = "env " + env + " '" + HLV_SERVER_EXE + "' --config '" + conf.string() + "' --db '" +
                                    (dir.path / (journal ? "journal.db" : "plain.db")).string() + "' 2>>'" +
                                    err.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(err);
        const std::string log = ReadAll(err);
        if (journal) {
            EXPECT_EQ(log.rfind("demonstration data written to ", 0), 0u) << log;
        } else {
            EXPECT_NE(log.find(" hlv-server: demonstration data written to "), std::string::npos) << log;
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(log[0]))) << "a time first: " << log;
        }
    }
}
