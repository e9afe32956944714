// hlv-report: the revenue report (RBT12, effective rate, the month's tax) of
// a company's table in a year, as CSV, JSON or PDF. See docs/report.md.
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/hosting/EmbeddedServer.h"
#include "platform/hosting/ServerOptions.h"
#include "platform/net/NetConnection.h"
#include "tools/report/ReportOptions.h"
#include "tools/report/QtMessages.h"
#include "tools/report/ReportPainter.h"
#include "tools/report/RevenueReport.h"

#ifndef HLV_VERSION
#define HLV_VERSION "0.0.0"
#endif

namespace {

using namespace hlv;
using namespace hlv::report;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void Complain(const std::string& message) { std::cerr << "hlv-report: " << message << std::endl; }

// The embedded server's log, kept out of the tool's own messages and shown
// only when the server fails to start; removed at the end.
class TServerLog {
public:
    TServerLog() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hlv-report-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        int fd = ::mkstemp(buf.data());
        if (fd >= 0) {
            ::close(fd);
            path_ = buf.data();
        }
    }
    ~TServerLog() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    TServerLog(const TServerLog&) = delete;
    TServerLog& operator=(const TServerLog&) = delete;
    const std::string& Path() const { return path_; }
    std::string Text() const {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
};

bool WriteText(const std::string& path, const std::string& text) {
    if (path == "-") {
        std::cout << text << std::flush;
        return static_cast<bool>(std::cout);
    }
    return WriteReportFile(QString::fromStdString(path), QByteArray::fromStdString(text));
}

int Run(const TReportOptions& options) {
    TEmbeddedServer server;
    TServerLog log;
    TServerSettings settings;
    try {
        settings = ServerSettingsOf(options.server);
    } catch (const EUsageError& e) {
        Complain(e.what());
        return kExitUsage;
    }
    if (options.Embedded()) {
        // A mistyped --db is said, not answered from a new empty database
        // (which would also be left behind); --load fills a new one.
        const bool postgres = options.db->rfind("postgresql://", 0) == 0 || options.db->rfind("postgres://", 0) == 0;
        if (!options.load && !postgres && !std::filesystem::exists(*options.db)) {
            Complain("o banco de dados " + *options.db + " não existe; confira o --db (com --load, um banco novo é criado)");
            return kExitFailed;
        }
        TEmbeddedServerOptions so;
        so.serverPath = TEmbeddedServer::FindServerExecutable();
        so.arguments = {"--db", *options.db};
        if (options.load) so.arguments.insert(so.arguments.end(), {"--load", *options.load});
        so.logFile = log.Path();
        try {
            server.Start(so);
        } catch (const std::exception& e) {
            Complain(std::string("o servidor de aplicação não pôde ser iniciado: ") + e.what());
            std::cerr << log.Text();
            return kExitFailed;
        }
        settings = TServerSettings{server.Host(), server.Port(), {}, std::nullopt};
    }

    TRevenueReport report;
    try {
        TNetConnection connection(nullptr, "netRelatorio");
        connection.SetServerName("HLV30512.rdmReceitaBruta");
        UseServerFromCommandLine(connection, settings);
        connection.Open();
        report = FetchRevenueReport(connection, options.company, options.table, options.year);
    } catch (const EServerRefusal& e) {
        Complain(e.what());
        return kExitFailed;
    } catch (const std::exception& e) {
        Complain(e.what());
        return kExitFailed;
    }
    server.Stop();

    try {
        switch (*options.format) {
            case TFormat::Csv:
            case TFormat::Json: {
                std::string text = *options.format == TFormat::Csv ? RenderCsv(report) : RenderJson(report);
                if (!WriteText(options.output, text)) {
                    Complain("não foi possível gravar " + options.output);
                    return kExitFailed;
                }
                break;
            }
            case TFormat::Pdf: {
                if (options.output == "-") {
                    Complain("o PDF precisa de um arquivo de saída (-o ARQUIVO.pdf)");
                    return kExitUsage;
                }
                WriteReportPdf(report, QString::fromStdString(options.output));
                break;
            }
        }
    } catch (const std::exception& e) {
        Complain(e.what());
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    TReportOptions options;
    try {
        options = ParseReportOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const EUsageError& e) {
        Complain(e.what());
        std::cerr << "Use hlv-report --help para ver as opções." << std::endl;
        return kExitUsage;
    }
    if (options.help) {
        std::cout << ReportUsageText();
        return kExitOk;
    }
    if (options.version) {
        std::cout << "hlv-report " << HLV_VERSION << std::endl;
        return kExitOk;
    }
    // Drawing the PDF needs Qt's fonts, not a display: a command-line tool
    // runs where there is none.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QuietQtNoise();
    QGuiApplication app(argc, argv);
    return Run(options);
}
