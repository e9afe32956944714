// hlv-import as a program: against an hlv-server it starts (on a free
// loopback port), straight on a database file and straight on a PostgreSQL
// database of the tests' cluster; folders, a .zip archive, the summary line,
// the report file, the exit status, the table commands, --help and a wrong
// command line.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/hosting/EmbeddedServer.h"
#include "tests/server/PgTestSupport.h"
#include "tests/support/ProtectedServer.h"

namespace {

namespace fs = std::filesystem;

const fs::path kNfeDir = HLV_NFE_DIR;

struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("hlv-import-test-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs hlv-import with the arguments in `dir`, standard output and error in files.
Outcome Import(const fs::path& dir, const std::vector<std::string>& args) {
    std::string cmd = "cd " + Quote(dir.string()) + " && " + Quote(HLV_IMPORT_EXE);
    for (const auto& a : args) cmd += " " + Quote(a);
    cmd += " > out.txt 2> err.txt < /dev/null";
    const int raw = std::system(cmd.c_str());
    Outcome r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadFile(dir / "out.txt");
    r.err = ReadFile(dir / "err.txt");
    return r;
}

// A database holding the import test fixture.
fs::path FixtureDb(const fs::path& dir) {
    const fs::path db = dir / "dados.db";
    const std::string cmd = Quote(HLV_SERVER_EXE) + " --db " + Quote(db.string()) + " --load " +
                            Quote((kNfeDir / "fixture.json").string()) + " --exit 2> /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return db;
}

// The test files split in two folders (one nested) and a .zip archive.
void Lay(const fs::path& dir) {
    fs::create_directories(dir / "notas" / "marco");
    for (const char* f : {"01-venda.xml", "02-varios-cfop.xml", "03-devolucao-cliente.xml"})
        fs::copy_file(kNfeDir / f, dir / "notas" / "marco" / f);
    for (const char* f : {"07-denegada.xml", "13-xxe.xml"}) fs::copy_file(kNfeDir / f, dir / "notas" / f);
    std::ofstream(dir / "notas" / "leia-me.txt") << "not an NF-e, not .xml: left out";
    int error = 0;
    zip_t* z = zip_open((dir / "lote.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const char* f : {"05-venda-cancelada.xml", "06-cancelamento.xml"}) {
        zip_source_t* src = zip_source_file(z, (kNfeDir / f).c_str(), 0, -1);
        ASSERT_NE(src, nullptr);
        ASSERT_GE(zip_file_add(z, (std::string("lote/") + f).c_str(), src, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

// maria's entries in the audit trail of `db`, as hlv-admin lists them.
std::string AuditTrailOfMaria(const fs::path& dir, const fs::path& db) {
    const std::string audit = (dir / "audit.txt").string();
    const std::string cmd = test_server::Quote(HLV_ADMIN_EXE) + " --db " + test_server::Quote(db.string()) +
                            " audit --user maria > " + test_server::Quote(audit);
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return ReadFile(audit);
}

std::size_t Logins(const std::string& trail) {
    std::size_t logins = 0;
    for (std::size_t at = trail.find("\tlogin\t"); at != std::string::npos; at = trail.find("\tlogin\t", at + 1))
        ++logins;
    return logins;
}

TEST(ImportProgram, ImportsFoldersAndArchivesThroughTheServerAndTwiceStoresOnce) {
    TempDir t;
    const fs::path db = FixtureDb(t.path);
    Lay(t.path);
    hlv::TEmbeddedServer server;
    server.Start({HLV_SERVER_EXE, {"--db", db.string()}, (t.path / "server.log").string()});
    const std::string address = "127.0.0.1:" + std::to_string(server.Port());

    Outcome first = Import(t.path, {"--server", address, "notas", "lote.zip"});
    EXPECT_EQ(first.status, 1) << first.err;  // two files refused
    EXPECT_EQ(first.out,
              "7 arquivo(s): 4 importado(s), 0 já importado(s) antes, 1 cancelamento(s), 2 recusado(s). "
              "Meses com notas novas a recalcular: empresa 01: 03/2024. Relatório: hlv-import-relatorio.txt.\n");
    EXPECT_NE(first.err.find("recusado: notas/07-denegada.xml: NF-e não autorizada"), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("recusado: notas/13-xxe.xml: XML com declaração de DTD"), std::string::npos);
    EXPECT_EQ(first.err.find("\r"), std::string::npos);  // no progress bar without a terminal

    const std::string report = ReadFile(t.path / "hlv-import-relatorio.txt");
    std::istringstream lines(report);
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(lines, line)) rows.push_back(line);
    ASSERT_EQ(rows.size(), 8u) << report;
    EXPECT_EQ(rows[0], first.out.substr(0, first.out.find(" Relatório")));
    // Archive entries after the folder's files, each folder in name order.
    EXPECT_EQ(rows[1].substr(0, rows[1].find('\t')), "notas/07-denegada.xml");
    EXPECT_EQ(rows[4].substr(0, rows[4].find('\t')), "notas/marco/02-varios-cfop.xml");
    EXPECT_EQ(rows[6], "lote.zip:lote/05-venda-cancelada.xml\tImportada\tImportada: empresa \"01\", filial 0001, "
                       "nota 1-1502 de 25/03/2024, R$ 1.200,00.");
    EXPECT_EQ(rows[7].substr(0, rows[7].find('\t', rows[7].find('\t') + 1)),
              "lote.zip:lote/06-cancelamento.xml\tCancelamento");

    Outcome second = Import(t.path, {"--server", address, "--report", "segunda.txt", "notas", "lote.zip"});
    EXPECT_EQ(second.out,
              "7 arquivo(s): 0 importado(s), 5 já importado(s) antes, 0 cancelamento(s), 2 recusado(s). "
              "Relatório: segunda.txt.\n");
    EXPECT_TRUE(fs::exists(t.path / "segunda.txt"));

    // Only good files: status 0.
    Outcome good = Import(t.path, {"--server", address, (kNfeDir / "04-devolucao-entrada-propria.xml").string()});
    EXPECT_EQ(good.status, 0) << good.out << good.err;
    EXPECT_NE(good.out.find("empresa 02: 04/2024"), std::string::npos);

    // A report that cannot be written whole (a full disk) is said, never
    // claimed written: status 1 though every file went in.
    Outcome full = Import(t.path, {"--server", address, "--report", "/dev/full",
                                   (kNfeDir / "04-devolucao-entrada-propria.xml").string()});
    EXPECT_EQ(full.status, 1) << full.out << full.err;
    EXPECT_EQ(full.out.find("Relatório:"), std::string::npos) << full.out;
    EXPECT_NE(full.err.find("hlv-import: o relatório \"/dev/full\" não pôde ser gravado"), std::string::npos)
        << full.err;
    server.Stop();
}

// The sale of 01-venda.xml made `bytes` long with a comment before its end.
void WriteLargeNote(const fs::path& path, std::size_t bytes) {
    std::string text = ReadFile(kNfeDir / "01-venda.xml");
    const std::string padding = "<!-- " + std::string(bytes - text.size() - 10, 'x') + " -->\n";
    text.insert(text.rfind("</nfeProc>"), padding);
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ImportProgram, TheLargestFileFitsTheServersLineLimitAndALargerOneIsRefusedUnsent) {
    TempDir t;
    const fs::path db = FixtureDb(t.path);
    WriteLargeNote(t.path / "grande.xml", 640 * 1024);
    WriteLargeNote(t.path / "enorme.xml", 640 * 1024 + 1);
    hlv::TEmbeddedServer server;  // with its default request line limit of 1 MiB
    server.Start({HLV_SERVER_EXE, {"--db", db.string()}, (t.path / "server.log").string()});
    Outcome r = Import(t.path, {"--server", "127.0.0.1:" + std::to_string(server.Port()), "grande.xml", "enorme.xml"});
    EXPECT_EQ(r.out.substr(0, r.out.find('.')),
              "2 arquivo(s): 1 importado(s), 0 já importado(s) antes, 0 cancelamento(s), 1 recusado(s)")
        << r.out << r.err;
    EXPECT_NE(r.err.find("recusado: enorme.xml: Arquivo com mais de 640 KiB (655361 bytes)"), std::string::npos)
        << r.err;
    server.Stop();
}

TEST(ImportProgram, TableCommandsOnADatabaseFile) {
    TempDir t;
    const fs::path db = FixtureDb(t.path);
    Outcome list = Import(t.path, {"--db", db.string(), "--list-cfop", "02"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "02\t1202\t07\tDEVOLUÇÃO DE VENDA\n");

    // 5949 unmapped: refused; mapped, the same file comes in.
    const std::string file = (kNfeDir / "11-cfop-sem-tipo.xml").string();
    EXPECT_EQ(Import(t.path, {"--db", db.string(), file}).status, 1);
    EXPECT_EQ(Import(t.path, {"--db", db.string(), "--set-cfop", "01", "5949", "01"}).status, 0);
    Outcome now = Import(t.path, {"--db", db.string(), file});
    EXPECT_EQ(now.status, 0) << now.out;
    EXPECT_NE(now.out.find("1 importado(s)"), std::string::npos);

    Outcome bad = Import(t.path, {"--db", db.string(), "--set-cfop", "01", "4102", "01"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("CFOP \"4102\" inválido"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.err.find("hlv-server"), std::string::npos) << bad.err;  // said once, by hlv-import
    EXPECT_EQ(Import(t.path, {"--db", db.string(), "--add-branch", "02", "0002", "22333444000262"}).status, 0);
    EXPECT_EQ(Import(t.path, {"--db", db.string(), "--list-branches", "02"}).out,
              "02\t0001\t22333444000181\n02\t0002\t22333444000262\n");

    // A --db that names no file: said, nothing read, nothing created.
    const fs::path typo = t.path / "typo" / "dados.db";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--db", typo.string(), file},
                                                 std::vector<std::string>{"--db", typo.string(), "--list-cfop", "01"}}) {
        Outcome missing = Import(t.path, args);
        EXPECT_EQ(missing.status, 2);
        EXPECT_NE(missing.err.find("hlv-import: o banco de dados " + typo.string() + " não existe; confira o --db"),
                  std::string::npos)
            << missing.err;
        EXPECT_EQ(missing.out, "");
        EXPECT_FALSE(fs::exists(t.path / "typo"));
    }
}

TEST(ImportProgram, HelpAndWrongCommandLines) {
    TempDir t;
    Outcome help = Import(t.path, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Uso: hlv-import [--server HOST:PORTA | --db ARQUIVO|URI]"), std::string::npos);
    EXPECT_NE(help.out.find("--db-password-file ARQUIVO"), std::string::npos);
    for (const char* option : {"--tls ", "--tls-ca ARQUIVO", "--tls-pin SHA256", "--user NOME", "--password-file ARQ",
                               "HLV_PASSWORD"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    Outcome version = Import(t.path, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("hlv-import ", 0), 0u) << version.out;
    struct Case {
        std::vector<std::string> args;
        const char* errorHas;
    };
    const Case cases[] = {
        {{}, "informe os arquivos"},
        {{"--server", "semporta", "a.xml"}, "HOST:PORT"},
        {{"--server", "h:1", "--db", "x.db", "a.xml"}, "não os dois"},
        {{"--frobnicate", "a.xml"}, "opção desconhecida"},
        {{"--set-cfop", "01", "5102"}, "precisa de 3 valores"},
        {{"--db", "x.db", "nao-existe.xml"}, "não existe"},
        // The PostgreSQL password never on the command line, and what it belongs to.
        {{"--db", "postgresql://hlv:segredo@127.0.0.1:1/receita", "a.xml"}, "traz uma senha"},
        {{"--db-url", "host=127.0.0.1 password=segredo dbname=receita", "a.xml"}, "traz uma senha"},
        {{"--db-url", "host=127.0.0.1 dbname", "a.xml"}, "não pôde ser lido"},
        {{"--db", "x.db", "--db-password-file", "senha", "a.xml"}, "só vale com um banco PostgreSQL"},
        {{"--db-password-file", "senha", "a.xml"}, "só vale com um banco PostgreSQL"},
        // The server's login: the password never on the command line, and only for --server.
        {{"--user", "maria", "--password", "segredo", "a.xml"}, "a senha não é aceita na linha de comando"},
        {{"--user", "maria", "a.xml"}, "falta a senha do usuário de --user"},
        {{"--user", "maria", "--password-file", "nao-existe.txt", "a.xml"}, "não foi possível ler a senha"},
        {{"--password-file", "senha.txt", "a.xml"}, "--password-file vale com --user"},
        {{"--db", "x.db", "--user", "maria", "a.xml"}, "valem para o servidor de --server"},
        {{"--db", "x.db", "--tls", "a.xml"}, "valem para o servidor de --server"},
        {{"--tls-pin", "12:34", "a.xml"}, "--tls-pin: informe a impressão digital SHA-256"},
    };
    ::unsetenv("HLV_PASSWORD");
    for (const auto& c : cases) {
        Outcome r = Import(t.path, c.args);
        EXPECT_EQ(r.status, 2) << c.errorHas;
        EXPECT_NE(r.err.find(c.errorHas), std::string::npos) << r.err;
        EXPECT_EQ((r.out + r.err).find("segredo"), std::string::npos) << r.err;
    }
    // The server not there: said before any file is read, status 1, no report.
    fs::copy_file(kNfeDir / "01-venda.xml", t.path / "a.xml");
    Outcome down = Import(t.path, {"--server", "127.0.0.1:1", "a.xml"});
    EXPECT_EQ(down.status, 1);
    EXPECT_NE(down.err.find("hlv-import: O servidor de aplicação em 127.0.0.1:1 não responde."), std::string::npos)
        << down.out << down.err;
    EXPECT_FALSE(fs::exists(t.path / "hlv-import-relatorio.txt"));
}

// A department's server: users with passwords and rights (--auth password),
// in the clear and over TLS. hlv-import logs in with --user and the password
// of --password-file or HLV_PASSWORD; a wrong or missing password, and a
// user without the right, are said clearly and store nothing.
class ImportLogin : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ::unsetenv("HLV_PASSWORD");
        db = t.path / "dados.db";
        test_server::MakeDatabase(HLV_SERVER_EXE, HLV_ADMIN_EXE, db, kNfeDir / "fixture.json",
                                  {{"maria", "senha-da-maria", {{"ler", "01"}, {"meses", "01"}}},
                                   {"joao", "senha-do-joao", {{"ler", "01"}}}});
        if (GetParam()) {
            try {
                tls = test_server::MakeTlsFiles(t.path / "certs");
            } catch (const std::exception& e) {
                GTEST_SKIP() << e.what();
            }
        }
        test_server::StartProtected(server, HLV_SERVER_EXE, db, tls ? &*tls : nullptr, t.path / "server.log");
        address = "127.0.0.1:" + std::to_string(server.Port());
        std::ofstream(t.path / "maria.txt") << "senha-da-maria\n";
        std::ofstream(t.path / "joao.txt") << "senha-do-joao\n";
        std::ofstream(t.path / "errada.txt") << "senha-errada\n";
        fs::copy_file(kNfeDir / "01-venda.xml", t.path / "venda.xml");
    }
    void TearDown() override {
        ::unsetenv("HLV_PASSWORD");
        server.Stop();
    }
    // --server and, over TLS, the authority that signed the server's certificate.
    std::vector<std::string> Args(std::vector<std::string> extra) const {
        std::vector<std::string> a = {"--server", address};
        if (tls) a.insert(a.end(), {"--tls-ca", tls->ca.string()});
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    // No password in what the user reads, nor in the server's log.
    void ExpectNoPassword(const Outcome& r) const {
        for (const char* pw : {"senha-da-maria", "senha-do-joao", "senha-errada"}) {
            EXPECT_EQ((r.out + r.err).find(pw), std::string::npos) << pw;
            EXPECT_EQ(ReadFile(t.path / "server.log").find(pw), std::string::npos) << pw;
        }
    }

    TempDir t;
    fs::path db;
    std::optional<test_server::TTlsFiles> tls;
    hlv::TEmbeddedServer server;
    std::string address;
};

TEST_P(ImportLogin, TheRightPasswordImportsAndKeepsTheTables) {
    Outcome r = Import(t.path, Args({"--user", "maria", "--password-file", "maria.txt", "venda.xml"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("1 arquivo(s): 1 importado(s), 0 já importado(s) antes", 0), 0u) << r.out << r.err;
    ExpectNoPassword(r);

    // The password from the environment; the table commands go through the same login.
    ::setenv("HLV_PASSWORD", "senha-da-maria", 1);
    Outcome set = Import(t.path, Args({"--user", "maria", "--set-cfop", "01", "5949", "01"}));
    EXPECT_EQ(set.status, 0) << set.err;
    ::unsetenv("HLV_PASSWORD");
    Outcome list = Import(t.path, Args({"--user", "maria", "--password-file", "maria.txt", "--list-cfop", "01"}));
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("01\t5949\t01\t"), std::string::npos) << list.out;
    ExpectNoPassword(list);
}

// More than one batch: the run's other connections log in with the same
// credentials (the first one, which checked the login, carries a batch too).
TEST_P(ImportLogin, EveryConnectionOfTheRunLogsIn) {
    fs::create_directories(t.path / "lote");
    // 150 files of 5036 bytes: two batches (at most 512 KiB each), each on its own connection.
    for (int i = 0; i < 150; ++i)
        fs::copy_file(kNfeDir / "01-venda.xml", t.path / "lote" / ("venda-" + std::to_string(1000 + i) + ".xml"));
    Outcome r = Import(t.path, Args({"--user", "maria", "--password-file", "maria.txt", "--quiet", "lote"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("150 arquivo(s): 1 importado(s), 149 já importado(s) antes, 0 cancelamento(s), 0 recusado(s).", 0),
              0u)
        << r.out << r.err;
    const std::string trail = AuditTrailOfMaria(t.path, db);
    const std::size_t logins = Logins(trail);
    // One per connection, the first one's before any file was read and that
    // connection then carrying a batch: two, or one when the first worker
    // took both batches before the second got to one.
    EXPECT_GE(logins, 1u) << trail;
    EXPECT_LE(logins, 2u) << trail;
    ExpectNoPassword(r);
}

TEST_P(ImportLogin, AWrongOrMissingPasswordIsSaidAndNothingIsStored) {
    struct Case {
        const char* name;
        std::vector<std::string> login;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"wrong password", {"--user", "maria", "--password-file", "errada.txt"}, 1,
         "hlv-import: Usuário ou senha inválidos para o servidor de aplicação em " + address +
             ": confira o usuário de --user e a senha de --password-file ou de HLV_PASSWORD."},
        {"unknown user, said the same way", {"--user", "ninguem", "--password-file", "maria.txt"}, 1,
         "hlv-import: Usuário ou senha inválidos para o servidor de aplicação em " + address},
        {"no user", {}, 1,
         "hlv-import: O servidor de aplicação em " + address +
             " exige identificação do usuário: informe --user NOME e a senha em --password-file ARQUIVO ou na "
             "variável de ambiente HLV_PASSWORD."},
        {"no password", {"--user", "maria"}, 2, "hlv-import: falta a senha do usuário de --user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.login;
        args.push_back("venda.xml");
        Outcome r = Import(t.path, Args(args));
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");  // no summary: no file was read
        EXPECT_FALSE(fs::exists(t.path / "hlv-import-relatorio.txt"));
        ExpectNoPassword(r);
    }
    // The note was never stored: it comes in now.
    Outcome r = Import(t.path, Args({"--user", "maria", "--password-file", "maria.txt", "venda.xml"}));
    EXPECT_NE(r.out.find("1 importado(s)"), std::string::npos) << r.out << r.err;
}

TEST_P(ImportLogin, AUserWithoutTheRightIsRefusedWithTheServersReason) {
    const std::vector<std::string> joao = {"--user", "joao", "--password-file", "joao.txt"};
    auto with = [&joao](std::vector<std::string> more) {
        more.insert(more.begin(), joao.begin(), joao.end());
        return more;
    };
    Outcome r = Import(t.path, Args(with({"venda.xml"})));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("recusado: venda.xml: Você não tem permissão para alterar os meses da empresa \"01\"."),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.rfind("1 arquivo(s): 0 importado(s), 0 já importado(s) antes, 0 cancelamento(s), 1 recusado(s).", 0),
              0u)
        << r.out;

    Outcome set = Import(t.path, Args(with({"--set-cfop", "01", "5949", "01"})));
    EXPECT_EQ(set.status, 1);
    EXPECT_NE(set.err.find("hlv-import: Você não tem permissão para alterar os meses da empresa \"01\"."),
              std::string::npos)
        << set.err;
    Outcome list = Import(t.path, Args(with({"--list-branches", "02"})));  // joao reads 01 only
    EXPECT_EQ(list.status, 1);
    EXPECT_NE(list.err.find("Você não tem permissão para consultar a empresa \"02\"."), std::string::npos) << list.err;
    EXPECT_EQ(Import(t.path, Args(with({"--list-branches", "01"}))).status, 0);
}

INSTANTIATE_TEST_SUITE_P(Connection, ImportLogin, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Tls" : "Plain"; });

// Over TLS the certificate is checked as hlv-script checks it: a pinned
// fingerprint is taken, another authority's word and the clear are not.
TEST(ImportProgram, TheServersCertificateIsCheckedBeforeTheLogin) {
    TempDir t;
    const fs::path db = t.path / "dados.db";
    test_server::MakeDatabase(HLV_SERVER_EXE, HLV_ADMIN_EXE, db, kNfeDir / "fixture.json",
                              {{"maria", "senha-da-maria", {{"meses", "01"}, {"ler", "01"}}}});
    test_server::TTlsFiles tls;
    try {
        tls = test_server::MakeTlsFiles(t.path / "certs");
    } catch (const std::exception& e) {
        GTEST_SKIP() << e.what();
    }
    hlv::TEmbeddedServer server;
    test_server::StartProtected(server, HLV_SERVER_EXE, db, &tls, t.path / "server.log");
    const std::string address = "127.0.0.1:" + std::to_string(server.Port());
    std::ofstream(t.path / "maria.txt") << "senha-da-maria\n";
    const std::vector<std::string> login = {"--user", "maria", "--password-file", "maria.txt", "--list-branches", "01"};
    auto run = [&](std::vector<std::string> tlsArgs) {
        std::vector<std::string> a = {"--server", address};
        a.insert(a.end(), tlsArgs.begin(), tlsArgs.end());
        a.insert(a.end(), login.begin(), login.end());
        return Import(t.path, a);
    };
    Outcome pinned = run({"--tls-pin", tls.pin});
    EXPECT_EQ(pinned.status, 0) << pinned.err;
    EXPECT_EQ(pinned.out.rfind("01\t0001\t", 0), 0u) << pinned.out;

    Outcome other = run({"--tls-ca", tls.otherCa.string()});
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("A conexão segura com o servidor de aplicação em " + address + " foi recusada"),
              std::string::npos)
        << other.err;
    Outcome wrongPin = run({"--tls-pin", std::string(64, 'a')});
    EXPECT_EQ(wrongPin.status, 1);
    EXPECT_NE(wrongPin.err.find("não é o esperado"), std::string::npos) << wrongPin.err;
    Outcome clear = run({});
    EXPECT_EQ(clear.status, 1);
    EXPECT_EQ(clear.out, "");
    // Only the pinned connection got as far as sending the password: one login in the audit trail.
    const std::string trail = AuditTrailOfMaria(t.path, db);
    const std::size_t logins = Logins(trail);
    EXPECT_EQ(logins, 1u) << trail;
    server.Stop();
}

// The port of the tests' cluster, from its connection string.
std::string PgPort() {
    const std::string info = hlv::server::test::PgAdminTarget().conninfo;
    const auto at = info.find("port=") + 5;
    return info.substr(at, info.find(' ', at) - at);
}

// Straight on PostgreSQL: the same import as through the server, with the
// password from --db-password-file, then from PGPASSWORD; a wrong password
// stops the run with the reason and without the password.
TEST(ImportProgram, StraightOnAPostgresDatabase) {
    HLV_SKIP_WITHOUT_POSTGRES();
    TempDir t;
    hlv::server::test::PgTestDb pg;
    const std::string uri = "postgresql://hlv@127.0.0.1:" + PgPort() + "/" + pg.Name();
    const std::string passwordFile = hlv::server::test::PgPasswordFile();
    ASSERT_EQ(std::system((Quote(HLV_SERVER_EXE) + " --db " + Quote(uri) + " --db-password-file " + Quote(passwordFile) +
                           " --load " + Quote((kNfeDir / "fixture.json").string()) + " --exit 2> /dev/null")
                              .c_str()),
              0);
    Lay(t.path);

    Outcome first = Import(t.path, {"--db", uri, "--db-password-file", passwordFile, "notas", "lote.zip"});
    EXPECT_EQ(first.status, 1) << first.err;  // two files refused
    EXPECT_EQ(first.out,
              "7 arquivo(s): 4 importado(s), 0 já importado(s) antes, 1 cancelamento(s), 2 recusado(s). "
              "Meses com notas novas a recalcular: empresa 01: 03/2024. Relatório: hlv-import-relatorio.txt.\n")
        << first.err;
    // In the database: the notes, the cancellation, and the month's sums kept
    // by the database's triggers equal to a sum over the notes themselves.
    hlv::server::PgConn db(pg.Target());
    EXPECT_EQ(db.Query("SELECT count(*) FROM NFE").Int(0, 0), 4);
    EXPECT_EQ(db.Query("SELECT count(*) FROM NFECANCELADA").Int(0, 0), 1);
    const auto sums = db.Query(
        "SELECT (SELECT coalesce(sum(VRTOTALCENTAVOS), 0) FROM NOTAMES WHERE CDEMPRESA = '01'),"
        " (SELECT (coalesce(sum(VRTOTALNF), 0) * 100)::bigint FROM NOTAFISCAL WHERE CDEMPRESA = '01') +"
        " (SELECT coalesce(sum(v.VRTOTALCENTAVOS), 0) FROM NFEVALOR v JOIN NFE n ON n.CHNFE = v.CHNFE"
        "   WHERE n.CDEMPRESA = '01' AND n.IDSITUACAO <> 'C')");
    EXPECT_GT(sums.Int(0, 0), 100000);  // more than the fixture's one note of R$ 1.000,00
    EXPECT_EQ(sums.Int(0, 0), sums.Int(0, 1));

    // The connection string as libpq's keywords, the password from the environment.
    ::setenv("PGPASSWORD", hlv::server::test::PgAdminTarget().password.c_str(), 1);
    Outcome second = Import(t.path, {"--db-url", pg.Conninfo(), "--report", "segunda.txt", "notas", "lote.zip"});
    EXPECT_EQ(second.out,
              "7 arquivo(s): 0 importado(s), 5 já importado(s) antes, 0 cancelamento(s), 2 recusado(s). "
              "Relatório: segunda.txt.\n")
        << second.err;
    EXPECT_EQ(Import(t.path, {"--db", uri, "--add-branch", "02", "0002", "22333444000262"}).status, 0);
    EXPECT_EQ(Import(t.path, {"--db", uri, "--list-branches", "02"}).out,
              "02\t0001\t22333444000181\n02\t0002\t22333444000262\n");
    ::unsetenv("PGPASSWORD");

    std::ofstream(t.path / "errada") << "senha-errada\n";
    Outcome wrong = Import(t.path, {"--db", uri, "--db-password-file", (t.path / "errada").string(), "--list-cfop", "01"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("hlv-import: o banco de dados não pôde ser aberto: "), std::string::npos) << wrong.err;
    EXPECT_EQ(wrong.err.find("senha-errada"), std::string::npos) << wrong.err;
}

}  // namespace
