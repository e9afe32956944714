// hlv-import: brings NF-e XML files (files, folders, .zip archives) into the
// notes of an application server, or of a database file directly, and keeps
// the CFOP table and the branches the import needs. See docs/import.md.

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/hosting/CommandLine.h"
#include "platform/hosting/ServerOptions.h"
#include "platform/net/NetConnection.h"
#include "platform/program/WholeFile.h"
#include "server/base/Log.h"
#include "server/storage/PgDb.h"
#include "tools/import/ImportSummary.h"
#include "tools/import/LocalChannel.h"
#include "tools/import/ProgressBar.h"
#include "tools/import/RemoteTarget.h"

namespace hlv::import {
namespace {

std::string UsageText() {
    return std::string(
    "Uso: hlv-import [--server HOST:PORTA | --db ARQUIVO|URI] [--report ARQUIVO] ARQUIVO|PASTA...\n"
    "     hlv-import [--server HOST:PORTA | --db ARQUIVO|URI] COMANDO\n"
    "\n"
    "Importa arquivos XML de NF-e (leiaute 4.00: nfeProc autorizado e eventos de cancelamento\n"
    "procEventoNFe) para as notas do servidor. Pastas são lidas com as subpastas (arquivos .xml e\n"
    ".zip); de um .zip são lidos os arquivos .xml. Os meses já gravados não são alterados: o resumo\n"
    "diz quais meses têm notas novas e precisam ser calculados de novo.\n"
    "\n"
    "Opções:\n"
    "  --server HOST:PORTA   servidor de aplicação (padrão 127.0.0.1:5030)\n"
    "  --db ARQUIVO          importa direto no banco de dados, sem servidor\n"
    "  --db postgresql://USUARIO@HOST:PORTA/BANCO, --db-url CONEXAO\n"
    "                        o mesmo num banco PostgreSQL (URI ou qualquer texto de conexão da libpq);\n"
    "                        a senha nunca vai aqui: vem de --db-password-file, de PGPASSWORD ou\n"
    "                        do arquivo de senhas de PGPASSFILE (~/.pgpass)\n"
    "  --db-password-file ARQUIVO  a senha do PostgreSQL: a primeira linha do ARQUIVO\n"
    "  --report ARQUIVO      relatório, uma linha por arquivo (padrão: hlv-import-relatorio.txt)\n"
    "  --quiet               sem barra de progresso\n"
    "  -h, --help            esta ajuda\n"
    "  --version             a versão\n"
    "\n"
    "Conexão segura e identificação no servidor (não com --db):\n") +
    TlsUsageText() + LoginUsageText() +
    "\n"
    "Comandos da tabela de CFOP e das filiais (em vez de arquivos):\n"
    "  --list-cfop EMPRESA                 lista a tabela de CFOP da empresa\n"
    "  --set-cfop EMPRESA CFOP TIPO        associa o CFOP ao tipo de operação\n"
    "  --delete-cfop EMPRESA CFOP          retira o CFOP da tabela\n"
    "  --default-cfop EMPRESA              inclui os CFOPs do conjunto padrão que faltam\n"
    "  --list-branches EMPRESA             lista as filiais e os seus CNPJs\n"
    "  --add-branch EMPRESA FILIAL CNPJ    cadastra uma filial com o seu CNPJ (14 dígitos)\n"
    "\n"
    "Saída: 0 quando nenhum arquivo foi recusado, 1 quando algum foi recusado, a importação\n"
    "parou ou o servidor recusou a conexão ou a identificação, 2 para uma linha de comando\n"
    "errada.\n";
}

struct Options {
    TServerOptions server{"127.0.0.1", 5030};
    std::optional<server::DbChoice> db;  // --db, --db-url: straight on the database
    std::string dbPasswordFile;
    std::string report = "hlv-import-relatorio.txt";
    bool quiet = false;
    bool help = false;
    bool version = false;
    std::string command;                // "" for an import
    std::vector<std::string> arguments;  // the command's, or the paths
};

// --db FILE|URI or --db-url CONNINFO: a SQLite file or a PostgreSQL database,
// whose connection string must not carry the password.
server::DbChoice DbOption(const std::string& option, const std::string& value) {
    if (value.empty()) throw EUsageError(option + " precisa de um valor");
    server::DbChoice db;
    if (option == "--db" && !server::IsPostgresUri(value)) {
        db.file = value;
        return db;
    }
    bool password = false;
    try {
        password = server::ConnInfoCarriesPassword(value);
    } catch (const std::invalid_argument& e) {
        // libpq's own reason, after the store's English lead.
        const std::string why = e.what();
        const auto at = why.find(": ");
        throw EUsageError(option + ": o texto de conexão do banco não pôde ser lido: " +
                          (at == std::string::npos ? why : why.substr(at + 2)));
    }
    if (password)
        throw EUsageError(option + ": o texto de conexão traz uma senha; informe-a em --db-password-file, PGPASSFILE "
                                   "ou PGPASSWORD, para que não apareça em linha de comando nem em log");
    db.url = value;
    return db;
}

Options Parse(const std::vector<std::string>& args) {
    Options o;
    TArgReader r(args);
    auto command = [&](const std::string& name, std::size_t n) {
        if (!o.command.empty()) throw EUsageError("só um comando por vez (" + o.command + " e " + name + ")");
        o.command = name;
        o.arguments.push_back(r.Value());
        for (std::size_t i = 1; i < n; ++i) {
            if (!r.Next()) throw EUsageError(name + " precisa de " + std::to_string(n) + " valores");
            o.arguments.push_back(r.Raw());
        }
    };
    while (r.Next()) {
        const std::string a = r.Arg();
        if (a == "-h" || a == "--help") r.Flag(), o.help = true;
        else if (a == "--version") r.Flag(), o.version = true;
        else if (a == "--quiet") r.Flag(), o.quiet = true;
        else if (ReadServerOption(r, o.server)) continue;
        else if (a == "--db" || a == "--db-url") o.db = DbOption(a, r.Value());
        else if (a == "--db-password-file") o.dbPasswordFile = r.Value();
        else if (a == "--report") o.report = r.Value();
        else if (a == "--list-cfop" || a == "--default-cfop" || a == "--list-branches") command(a, 1);
        else if (a == "--delete-cfop") command(a, 2);
        else if (a == "--set-cfop" || a == "--add-branch") command(a, 3);
        else if (a.rfind("-", 0) == 0 && a != "-") throw EUsageError("opção desconhecida: " + a);
        else if (o.command.empty()) o.arguments.push_back(r.Raw());
        else throw EUsageError("arquivos não se combinam com " + o.command);
    }
    if (o.server.serverGiven && o.db) throw EUsageError("use --server ou --db, não os dois");
    if (o.db && (o.server.tls.enabled || o.server.user))
        throw EUsageError("--tls, --tls-ca, --tls-pin e --user valem para o servidor de --server; com --db o banco "
                          "de dados é aberto direto, sem servidor nem identificação");
    CheckServerOptions(o.server);
    if (!o.dbPasswordFile.empty()) {
        if (!o.db || o.db->url.empty()) throw EUsageError("--db-password-file só vale com um banco PostgreSQL (--db URI)");
        o.db->passwordFile = o.dbPasswordFile;
    }
    if (!o.help && !o.version && o.arguments.empty()) throw EUsageError("informe os arquivos ou pastas a importar");
    return o;
}

// A connection to the import's server: the database of --db in this process,
// or the server of --server with its TLS and login.
std::unique_ptr<TNetConnection> Connect(const Options& o, const TServerSettings& server) {
    std::unique_ptr<TNetConnection> c = ConnectionFor(server);
    if (o.db) c->SetChannel(OpenLocalChannel(*o.db));
    else UseServerFromCommandLine(*c, server);
    return c;
}

void PrintRows(const TServerAnswer& a) {
    if (!a.data) return;
    for (const auto& row : a.data->rows) {
        std::string line;
        for (const auto& v : row) line += (line.empty() ? "" : "\t") + (v.IsString() ? v.AsString() : std::string());
        std::cout << line << "\n";
    }
}

int RunCommand(TNetConnection& c, const Options& o) {
    static const std::map<std::string, std::string> methods = {
        {"--list-cfop", "GetCfopTipoOper"}, {"--set-cfop", "SetCfopTipoOper"},    {"--delete-cfop", "DelCfopTipoOper"},
        {"--default-cfop", "SetCfopPadrao"}, {"--list-branches", "GetFilial"}, {"--add-branch", "SetFilial"}};
    std::vector<TParam> args(o.arguments.begin(), o.arguments.end());
    TServerAnswer a = c.CallMethod(methods.at(o.command), args);
    if (!a.ok) {
        std::cerr << "hlv-import: " << a.message << "\n";
        return 1;
    }
    PrintRows(a);
    return 0;
}

int RunFiles(const Options& o, const TServerSettings& server) {
    std::vector<ImportSource> sources = CollectSources(o.arguments);
    RunOptions run;
    // The first connection logs in before any file is read, so a refused
    // login is said once, on its own, and costs the user one failed attempt
    // however many connections the run would open.
    auto first = std::make_shared<std::unique_ptr<TNetConnection>>(Connect(o, server));
    (*first)->Open();
    auto mutex = std::make_shared<std::mutex>();
    TargetFactory targets = [&o, &server, first, mutex]() -> std::unique_ptr<IImportTarget> {
        {
            std::lock_guard<std::mutex> lock(*mutex);
            if (*first) return std::make_unique<RemoteTarget>(std::move(*first));
        }
        return std::make_unique<RemoteTarget>(Connect(o, server));
    };
    // The server reads the files of several batches side by side; on the
    // database of --db one session does, its transactions follow each other
    // anyway.
    if (!o.db) run.connections = 4;
    const bool bar = !o.quiet && isatty(STDERR_FILENO);
    if (bar) run.onProgress = [](const Progress& p) { std::cerr << "\r" << ProgressLine(p) << std::flush; };
    RunResult result = RunImport(sources, targets, run);
    if (bar) std::cerr << "\n";
    ImportSummary summary = ImportSummary::Of(result);
    for (const auto& [name, reason] : summary.refusedFiles) std::cerr << "recusado: " << name << ": " << reason << "\n";
    // Whole or not at all: a report that cannot be written leaves an earlier one as it was.
    const std::string reportError = WriteWholeFile(o.report, ReportText(result, summary));
    const bool written = reportError.empty();
    std::cout << summary.Line() << (written ? " Relatório: " + o.report + "." : std::string()) << std::endl;
    if (!written)
        std::cerr << "hlv-import: o relatório \"" << o.report << "\" não pôde ser gravado: " << reportError << "\n";
    return summary.refused == 0 && !result.failure && written ? 0 : 1;
}

}  // namespace
}  // namespace hlv::import

int main(int argc, char** argv) {
    using namespace hlv;
    using namespace hlv::import;
    // A server that goes away while a batch is being sent over TLS (OpenSSL
    // writes without MSG_NOSIGNAL) must end the run with its report and
    // status 1, not kill the program with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    Options o;
    TServerSettings settings;
    try {
        o = Parse(std::vector<std::string>(argv + 1, argv + argc));
        if (!o.help && !o.version) settings = ServerSettingsOf(o.server);
    } catch (const EUsageError& e) {
        std::cerr << "hlv-import: " << e.what() << "\n(hlv-import --help mostra o uso)\n";
        return 2;
    }
    if (o.help) {
        std::cout << UsageText();
        return 0;
    }
    if (o.version) {
        std::cout << "hlv-import " << HLV_VERSION << std::endl;
        return 0;
    }
    // With --db the server's modules run here: their log of refused calls
    // would repeat what this program says itself.
    if (o.db) server::SetLogSink([](const std::string&) {});
    // A mistyped --db is said, not met with a new empty database (every note
    // refused for want of its company, and the file left behind).
    if (o.db && !o.db->file.empty() && !std::filesystem::exists(o.db->file)) {
        std::cerr << "hlv-import: o banco de dados " << o.db->file << " não existe; confira o --db\n";
        return 2;  // as a path to import that does not exist
    }
    try {
        if (o.command.empty()) return RunFiles(o, settings);
        std::unique_ptr<TNetConnection> c = Connect(o, settings);
        return RunCommand(*c, o);
    } catch (const SourceError& e) {
        std::cerr << "hlv-import: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "hlv-import: " << e.what() << "\n";
        return 1;
    }
}
