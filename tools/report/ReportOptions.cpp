#include "tools/report/ReportOptions.h"

#include <cctype>

#include "tools/report/RevenueReport.h"

namespace hlv::report {

namespace {

bool AllDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string Code(const std::string& option, const std::string& value, std::size_t width) {
    if (!AllDigits(value) || value.size() > width)
        throw EUsageError(option + ": informe um código de até " + std::to_string(width) + " dígitos, não \"" + value + "\"");
    return PadCode(value, width);
}

std::optional<TFormat> FormatOfName(const std::string& name) {
    if (name == "csv") return TFormat::Csv;
    if (name == "json") return TFormat::Json;
    if (name == "pdf") return TFormat::Pdf;
    return std::nullopt;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

TReportOptions ParseReportOptions(const std::vector<std::string>& args) {
    TReportOptions o;
    TArgReader reader(args);
    while (reader.Next()) {
        const std::string arg = reader.Arg();
        if (arg == "--help" || arg == "-h") {
            reader.Flag();
            o.help = true;
        } else if (arg == "--version") {
            reader.Flag();
            o.version = true;
        } else if (arg == "--company") {
            o.company = Code(arg, reader.Value(), 2);
        } else if (arg == "--table") {
            o.table = Code(arg, reader.Value(), 5);
        } else if (arg == "--year") {
            std::string y = reader.Value();
            if (!AllDigits(y) || y.size() > 4 || std::stoi(y) < 1)
                throw EUsageError("--year: informe um ano de 1 a 9999, não \"" + y + "\"");
            o.year = std::stoi(y);
        } else if (arg == "--format") {
            std::string f = reader.Value();
            o.format = FormatOfName(Lower(f));
            if (!o.format) throw EUsageError("--format: use csv, json ou pdf, não \"" + f + "\"");
        } else if (arg == "-o" || arg == "--output") {
            o.output = reader.Value();
            if (o.output.empty()) throw EUsageError(arg + ": informe o arquivo de saída (\"-\": a saída padrão)");
        } else if (ReadServerOption(reader, o.server)) {
        } else if (arg == "--db") {
            o.db = reader.Value();
            if (o.db->empty()) throw EUsageError("--db: informe o arquivo do banco de dados");
        } else if (arg == "--load") {
            o.load = reader.Value();
            if (o.load->empty()) throw EUsageError("--load: informe o arquivo de dados (fixture)");
        } else {
            throw EUsageError("opção desconhecida: " + reader.Raw());
        }
    }
    if (o.help || o.version) return o;
    if (o.company.empty()) throw EUsageError("informe a empresa: --company CÓDIGO");
    if (o.table.empty()) throw EUsageError("informe a tabela do Simples Nacional: --table CÓDIGO");
    if (o.year == 0) throw EUsageError("informe o ano: --year AAAA");
    if (o.output.empty()) throw EUsageError("informe o arquivo de saída: -o ARQUIVO (\"-\": a saída padrão)");
    if (!o.format) {
        auto dot = o.output.rfind('.');
        if (dot != std::string::npos) o.format = FormatOfName(Lower(o.output.substr(dot + 1)));
        if (!o.format) throw EUsageError("informe o formato: --format csv, json ou pdf");
    }
    if (o.load && !o.db) throw EUsageError("--load precisa de --db ARQUIVO (o banco em que os dados são carregados)");
    if (o.server.serverGiven && o.db) throw EUsageError("--server indica um servidor em execução; não combina com --db");
    if (o.server.tls.enabled && o.db)
        throw EUsageError("--tls, --tls-ca e --tls-pin valem para o servidor de --server (o servidor de --db roda na "
                          "própria máquina, sem TLS)");
    if (o.server.user && o.db)
        throw EUsageError("--user e --password-file valem para o servidor de --server (o servidor de --db roda na "
                          "própria máquina, sem identificação)");
    CheckServerOptions(o.server);
    return o;
}

std::string ReportUsageText() {
    return "Uso: hlv-report --company CÓDIGO --table CÓDIGO --year AAAA [--format csv|json|pdf] -o ARQUIVO\n"
           "Emite o relatório \"Receita Bruta e RBT12\" de uma empresa e tabela do Simples Nacional em um ano:\n"
           "por mês, a receita bruta, a RBT12, a faixa, as alíquotas nominal e efetiva e o imposto do mês.\n"
           "\n"
           "Relatório:\n"
           "  --company CÓDIGO    empresa (\"1\" ou \"01\")\n"
           "  --table CÓDIGO      tabela do Simples Nacional (\"1\" ou \"00001\")\n"
           "  --year AAAA         ano do relatório\n"
           "  --format FORMATO    csv (planilha: ';', números pt_BR, UTF-8 com BOM), json ou pdf;\n"
           "                      sem --format, o formato vem da extensão do arquivo de saída\n"
           "  -o, --output ARQ    arquivo de saída; \"-\" escreve na saída padrão\n"
           "\n"
           "Servidor de aplicação (um dos dois):\n"
           "  --server HOST:PORTA servidor hlv-server em execução (padrão: 127.0.0.1:5030)\n"
           "  --db ARQUIVO        inicia um hlv-server próprio sobre o banco ARQUIVO\n"
           "  --load FIXTURE      com --db: carrega FIXTURE.json no banco antes\n"
           "\n"
           "Conexão segura e identificação no servidor de --server (as opções do hlv-script):\n" +
           TlsUsageText() + LoginUsageText() +
           "\n"
           "  --help, --version\n"
           "\n"
           "Situação de saída: 0 relatório gravado; 2 linha de comando inválida; 1 o relatório não pôde\n"
           "ser emitido (servidor fora do ar, identificação recusada, empresa ou tabela recusada,\n"
           "arquivo não gravado).\n"
           "Veja docs/report.md.\n";
}

}  // namespace hlv::report
