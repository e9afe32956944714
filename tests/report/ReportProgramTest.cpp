// hlv-report as an office runs it: over an embedded server holding a fixture,
// the CSV and JSON compared whole with the expected files, the PDF rendered
// offscreen and read back (pages, title, totals), the refusals and the
// command line's mistakes with their exit status.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/resource.h>

#include "tests/support/ProtectedServer.h"
#include "tests/support/TestCertificates.h"

namespace {

struct TRun {
    int status = -1;
    std::string out;
    std::string err;
};

TRun Execute(const QString& program, const QStringList& args,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString(),
            p.readAllStandardError().toStdString()};
}

std::string ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<cannot read " + path.toStdString() + ">";
    return f.readAll().toStdString();
}

class ReportProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db = dir.filePath("report.db");
        // The first run loads the fixture; the others report from the same database.
        TRun r = Report({"--load", QStringLiteral(HLV_REPORT_DATA "/fixtures/report.json"), "--company", "1", "--table",
                        "1", "--year", "2024", "-o", dir.filePath("first.csv")});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    TRun Report(QStringList args) {
        args.prepend(db);
        args.prepend("--db");
        return Execute(QStringLiteral(HLV_REPORT_EXE), args);
    }
    QTemporaryDir dir;
    QString db;
};

TEST_F(ReportProgram, CsvAndJsonOfTheFixtureAreTheExpectedFilesWhole) {
    struct Case {
        const char* company;
        const char* table;
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        // First months of activity, a month not stored, a change of bracket.
        {"01", "00001", "csv", "01-00001-2024.csv"},
        {"01", "00001", "json", "01-00001-2024.json"},
        // Above the ceiling, then falling back through the brackets as the months go missing.
        {"02", "00003", "csv", "02-00003-2024.csv"},
        {"02", "00003", "json", "02-00003-2024.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        QString out = dir.filePath(QString::fromLatin1(c.expected));
        TRun r = Report({"--company", c.company, "--table", c.table, "--year", "2024", "--format", c.format, "-o", out});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFile(out), ReadFile(QStringLiteral(HLV_REPORT_DATA "/expected/") + QString::fromLatin1(c.expected)));
    }
}

TEST_F(ReportProgram, CsvOpensRightInASpreadsheet) {
    std::string csv = ReadFile(dir.filePath("first.csv"));
    ASSERT_GT(csv.size(), 3u);
    EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");                      // UTF-8 byte-order mark
    EXPECT_NE(csv.find("Mês;Receita bruta (R$);"), std::string::npos);  // ';' between fields
    EXPECT_NE(csv.find("\r\n01/2024;60000,00;"), std::string::npos);   // CRLF, decimal comma
    EXPECT_NE(csv.find("\r\nTotal;966500,50;"), std::string::npos);
}

TEST_F(ReportProgram, JsonGoesToStandardOutputWithADash) {
    TRun r = Report({"--company", "01", "--table", "00001", "--year", "2024", "--format", "json", "-o", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ReadFile(QStringLiteral(HLV_REPORT_DATA "/expected/01-00001-2024.json")));
}

TEST_F(ReportProgram, PdfHasItsPagesTitleAndTotals) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty() || QStandardPaths::findExecutable("pdfinfo").isEmpty())
        GTEST_SKIP() << "poppler-utils (pdftotext, pdfinfo) not installed";
    struct Case {
        const char* company;
        const char* table;
        const char* pages;
        std::vector<const char*> texts;
    };
    const Case cases[] = {
        // A year fits on one page with its chart.
        {"01", "00001", "1",
         {"Receita Bruta e RBT12 — Simples Nacional", "Empresa 01 - MERCADO NOVO HORIZONTE LTDA", "Anexo I",
          "Ano 2024", "966.500,50", "71.533,05", "723.818,73", "Média de 11 meses",
          "Meses sem receita cadastrada, contados como zero: 05/2024", "Lei Complementar nº 123/2006",
          "RBT12 (R$, escala à direita)", "Página 1"}},
        // Long lists of missing months make the rows taller: the chart goes to a second page.
        {"02", "00003", "2",
         {"Receita Bruta e RBT12 — Simples Nacional", "Anexo III", "800.000,00", "161.745,54", "100.714,29",
          "acima do teto do Simples Nacional", "Página 1", "Página 2", "RBT12 (R$, escala à direita)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.company);
        QString pdf = dir.filePath(QStringLiteral("r%1.pdf").arg(c.company));
        TRun r = Report({"--company", c.company, "--table", c.table, "--year", "2024", "-o", pdf});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFile(pdf).substr(0, 5), "%PDF-");

        TRun info = Execute("pdfinfo", {pdf});
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find(std::string("Pages:           ") + c.pages + "\n"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("Receita Bruta e RBT12"), std::string::npos) << info.out;  // the document's title

        TRun text = Execute("pdftotext", {"-layout", pdf, "-"});
        ASSERT_EQ(text.status, 0) << text.err;
        for (const char* expected : c.texts)
            EXPECT_NE(text.out.find(expected), std::string::npos) << expected << "\n" << text.out;
    }
}

TEST_F(ReportProgram, RefusalsAndFailuresSayWhyAndExitWithOne) {
    struct Case {
        QStringList args;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{"--company", "02", "--table", "00009", "--year", "2024", "-o", dir.filePath("x.csv")},
         "A tabela do Simples Nacional \"00009\" da empresa \"02\" não tem o anexo informado"},
        {{"--company", "07", "--table", "00001", "--year", "2024", "-o", dir.filePath("x.csv")},
         "Empresa \"07\" não cadastrada."},
        {{"--company", "01", "--table", "00001", "--year", "2017", "-o", dir.filePath("x.csv")},
         "Não há tabela de alíquotas do Simples Nacional para 01/2017"},
        {{"--company", "01", "--table", "00001", "--year", "2024", "-o", dir.filePath("no/such/folder/x.csv")},
         "não foi possível gravar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        TRun r = Report(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(QFile::exists(dir.filePath("x.csv")));
    }
    // A --db that names no file: said, and nothing created there.
    const QString typo = dir.filePath("typo/report.db");
    TRun missing = Execute(QStringLiteral(HLV_REPORT_EXE), {"--db", typo, "--company", "01", "--table", "00001",
                                                           "--year", "2024", "-o", dir.filePath("x.csv")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("hlv-report: o banco de dados " + typo.toStdString() + " não existe; confira o --db"),
              std::string::npos)
        << missing.err;
    EXPECT_FALSE(QFile::exists(dir.filePath("typo")));
    EXPECT_FALSE(QFile::exists(dir.filePath("x.csv")));
    // No server where --server points.
    TRun r = Execute(QStringLiteral(HLV_REPORT_EXE), {"--server", "127.0.0.1:1", "--company", "01", "--table", "00001",
                                                     "--year", "2024", "-o", dir.filePath("x.csv")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("O servidor de aplicação em 127.0.0.1:1 não responde."), std::string::npos) << r.err;
}

// A disk that fills up while the report is written: the program says so and
// exits with 1, never 0 over a cut file, and a report already at that path
// stays as it was. /dev/full is a disk that is always full; a file size limit
// (SIGXFSZ ignored, so a write past it fails as on a full disk) cuts the
// write part-way.
TEST_F(ReportProgram, AFullDiskIsAFailureAndKeepsTheEarlierReport) {
    QProcess server;
    server.start(QStringLiteral(HLV_SERVER_EXE),
                 {"--db", db, "--listen", "127.0.0.1:0", "--auth", "none", "--exit-with-stdin"});
    ASSERT_TRUE(server.waitForStarted());
    QByteArray line;
    while (!line.contains('\n') && server.waitForReadyRead(20000)) line += server.readAllStandardOutput();
    ASSERT_TRUE(line.startsWith("listening 127.0.0.1:")) << line.toStdString() << server.readAllStandardError().toStdString();
    const QString address = QString::fromLatin1(line.mid(10).trimmed());

    for (const char* format : {"csv", "json", "pdf"}) {
        SCOPED_TRACE(format);
        const QStringList report = {"--server", address, "--company", "01", "--table", "00001", "--year", "2024",
                                    "--format", format, "-o"};
        TRun full = Execute(QStringLiteral(HLV_REPORT_EXE), report + QStringList{"/dev/full"});
        EXPECT_EQ(full.status, 1);
        EXPECT_NE(full.err.find("não foi possível gravar /dev/full"), std::string::npos) << full.err;

        const QString folder = dir.filePath(QString::fromLatin1(format));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString out = folder + QStringLiteral("/earlier.") + QString::fromLatin1(format);
        {
            QFile earlier(out);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("the report of last month");
        }
        QProcess limited;
        limited.setChildProcessModifier([] {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{256, 256};  // smaller than any of the three reports
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        limited.start(QStringLiteral(HLV_REPORT_EXE), report + QStringList{out});
        ASSERT_TRUE(limited.waitForFinished(120000));
        EXPECT_EQ(limited.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(limited.exitCode(), 1);
        const std::string err = limited.readAllStandardError().toStdString();
        EXPECT_NE(err.find("não foi possível gravar " + out.toStdString()), std::string::npos) << err;
        EXPECT_EQ(ReadFile(out), "the report of last month");
        // No temporary file is left beside it.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString(),
                  "earlier." + std::string(format));
    }
    server.closeWriteChannel();
    server.waitForFinished(20000);
}

// A server of the network: TLS with a certificate of the office's own
// authority; the report checks it with --tls-ca, as hlv-script does.
TEST_F(ReportProgram, ReachesAServerOverTls) {
    namespace fs = std::filesystem;
    const fs::path certs = dir.filePath("certs").toStdString();
    try {
        test_certs::MakeAuthority(certs / "ca", "Autoridade do Escritório");
        test_certs::MakeServer(certs / "server", certs / "ca", "IP:127.0.0.1,DNS:localhost");
        test_certs::MakeAuthority(certs / "other", "Outra Autoridade");
    } catch (const std::exception& e) {
        GTEST_SKIP() << e.what();
    }
    QProcess server;
    server.start(QStringLiteral(HLV_SERVER_EXE),
                 {"--db", db, "--listen", "127.0.0.1:0", "--auth", "none", "--exit-with-stdin", "--tls-cert",
                  QString::fromStdString((certs / "server" / "server.pem").string()), "--tls-key",
                  QString::fromStdString((certs / "server" / "server.key").string())});
    ASSERT_TRUE(server.waitForStarted());
    QByteArray line;
    while (!line.contains('\n') && server.waitForReadyRead(20000)) line += server.readAllStandardOutput();
    ASSERT_TRUE(line.startsWith("listening 127.0.0.1:")) << line.toStdString() << server.readAllStandardError().toStdString();
    const QString address = QString::fromLatin1(line.mid(10).trimmed());

    const QString out = dir.filePath("tls.csv");
    TRun ok = Execute(QStringLiteral(HLV_REPORT_EXE),
                      {"--server", address, "--tls-ca", QString::fromStdString((certs / "ca" / "ca.pem").string()),
                       "--company", "01", "--table", "00001", "--year", "2024", "-o", out});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ReadFile(out), ReadFile(QStringLiteral(HLV_REPORT_DATA "/expected/01-00001-2024.csv")));

    // Another authority's word is not taken: nothing is written.
    const QString refused = dir.filePath("refused.csv");
    TRun bad = Execute(QStringLiteral(HLV_REPORT_EXE),
                       {"--server", address, "--tls-ca", QString::fromStdString((certs / "other" / "ca.pem").string()),
                        "--company", "01", "--table", "00001", "--year", "2024", "-o", refused});
    EXPECT_EQ(bad.status, 1);
    EXPECT_FALSE(bad.err.empty());
    EXPECT_FALSE(QFile::exists(refused));

    server.closeWriteChannel();  // --exit-with-stdin: the server stops
    EXPECT_TRUE(server.waitForFinished(20000));
}

// A department's server with users (--auth password), in the clear and over
// TLS: the report logs in with --user and the password of --password-file or
// HLV_PASSWORD, as hlv-import and hlv-script do; a wrong or missing password
// and a user without the right are said, and nothing is written.
class ReportLogin : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        ASSERT_TRUE(dir.isValid());
        const fs::path base = dir.path().toStdString();
        test_server::MakeDatabase(HLV_SERVER_EXE, HLV_ADMIN_EXE, base / "report.db",
                                  HLV_REPORT_DATA "/fixtures/report.json",
                                  {{"maria", "senha-da-maria", {{"ler", "01"}}}, {"joao", "senha-do-joao", {{"ler", "02"}}}});
        if (GetParam()) {
            try {
                tls = test_server::MakeTlsFiles(base / "certs");
            } catch (const std::exception& e) {
                GTEST_SKIP() << e.what();
            }
        }
        test_server::StartProtected(server, HLV_SERVER_EXE, base / "report.db", tls ? &*tls : nullptr,
                                    base / "server.log");
        address = "127.0.0.1:" + std::to_string(server.Port());
        for (const auto& [file, password] : {std::pair{"maria.txt", "senha-da-maria"}, {"joao.txt", "senha-do-joao"},
                                             {"errada.txt", "senha-errada"}}) {
            QFile f(dir.filePath(file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(password) + "\n");
        }
        env.remove("HLV_PASSWORD");
    }
    void TearDown() override { server.Stop(); }

    // The report of company 01 into OUT, with the login options given.
    TRun Report(const QStringList& login, const QString& out) {
        QStringList args = {"--server", QString::fromStdString(address)};
        if (tls) args << "--tls-ca" << QString::fromStdString(tls->ca.string());
        args << login << "--company" << "01" << "--table" << "00001" << "--year" << "2024" << "-o" << out;
        return Execute(QStringLiteral(HLV_REPORT_EXE), args, env);
    }
    void ExpectNoPassword(const TRun& r) {
        const std::string log = ReadFile(dir.filePath("server.log"));
        for (const char* pw : {"senha-da-maria", "senha-do-joao", "senha-errada"}) {
            EXPECT_EQ((r.out + r.err).find(pw), std::string::npos) << pw;
            EXPECT_EQ(log.find(pw), std::string::npos) << pw;
        }
    }

    QTemporaryDir dir;
    std::optional<test_server::TTlsFiles> tls;
    hlv::TEmbeddedServer server;
    std::string address;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

TEST_P(ReportLogin, TheRightPasswordGivesTheReport) {
    const QString expected = QStringLiteral(HLV_REPORT_DATA "/expected/01-00001-2024.csv");
    const QString fromFile = dir.filePath("arquivo.csv");
    TRun r = Report({"--user", "maria", "--password-file", dir.filePath("maria.txt")}, fromFile);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(fromFile), ReadFile(expected));
    ExpectNoPassword(r);

    env.insert("HLV_PASSWORD", "senha-da-maria");
    const QString fromEnv = dir.filePath("ambiente.csv");
    TRun e = Report({"--user", "maria"}, fromEnv);
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(ReadFile(fromEnv), ReadFile(expected));
}

TEST_P(ReportLogin, WithoutTheRightLoginOrRightNothingIsWritten) {
    struct Case {
        const char* name;
        QStringList login;
        int status;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"wrong password", {"--user", "maria", "--password-file", dir.filePath("errada.txt")}, 1,
         "hlv-report: Usuário ou senha inválidos para o servidor de aplicação em " + address +
             ": confira o usuário de --user e a senha de --password-file ou de HLV_PASSWORD."},
        {"no user", {}, 1,
         "hlv-report: O servidor de aplicação em " + address +
             " exige identificação do usuário: informe --user NOME e a senha em --password-file ARQUIVO ou na "
             "variável de ambiente HLV_PASSWORD."},
        {"no password", {"--user", "maria"}, 2, "hlv-report: falta a senha do usuário de --user"},
        {"a user without the right", {"--user", "joao", "--password-file", dir.filePath("joao.txt")}, 1,
         "hlv-report: Você não tem permissão para consultar a empresa \"01\"."},
    };
    const QString out = dir.filePath("recusado.csv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRun r = Report(c.login, out);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(QFile::exists(out));
        ExpectNoPassword(r);
    }
}

INSTANTIATE_TEST_SUITE_P(Connection, ReportLogin, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Tls" : "Plain"; });

// Without XDG_RUNTIME_DIR (ssh, cron) Qt says it defaults the runtime folder;
// the user can do nothing about it and it stays out of the terminal. Any other
// Qt message still comes through as Qt wrote it: here the warning about a bad
// QT_SCALE_FACTOR_ROUNDING_POLICY.
TEST_F(ReportProgram, QtsRuntimeFolderNoticeIsKeptOutOfTheTerminalOtherQtWarningsAreNot) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("XDG_RUNTIME_DIR");
    env.insert("QT_SCALE_FACTOR_ROUNDING_POLICY", "Bogus");
    for (const char* output : {"quiet.csv", "quiet.pdf"}) {
        TRun r = Execute(QStringLiteral(HLV_REPORT_EXE),
                         {"--db", db, "--company", "1", "--table", "1", "--year", "2024", "-o", dir.filePath(output)}, env);
        EXPECT_EQ(r.status, 0) << output << ": " << r.err;
        EXPECT_EQ(r.err.find("XDG_RUNTIME_DIR"), std::string::npos) << output << ": " << r.err;
        EXPECT_NE(r.err.find("Unknown scale factor rounding policy: Bogus."), std::string::npos) << output << ": " << r.err;
    }
}

TEST(ReportProgramCommandLine, HelpAndMistakes) {
    TRun help = Execute(QStringLiteral(HLV_REPORT_EXE), {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option :
         {"--company", "--table", "--year", "--format", "--output", "--server", "--db", "--load", "--tls-ca", "--tls-pin",
          "--user", "--password-file", "HLV_PASSWORD"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;

    TRun bad = Execute(QStringLiteral(HLV_REPORT_EXE), {"--company", "01", "--year", "2024", "-o", "x.csv"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("informe a tabela do Simples Nacional"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("--help"), std::string::npos) << bad.err;
}

}  // namespace
