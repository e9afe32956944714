#include "automation/Options.h"

#include "platform/hosting/ServerOptions.h"

namespace hlv::script {

TOptions ParseOptions(const std::vector<std::string>& args) {
    TOptions o;
    bool scriptGiven = false;
    TServerOptions server;
    TArgReader reader(args);
    while (reader.Next()) {
        const std::string arg = reader.Arg();
        auto value = [&] { return reader.Value(); };
        auto flag = [&] { reader.Flag(); };
        if (arg == "--help" || arg == "-h") {
            flag();
            o.help = true;
        } else if (arg == "--version") {
            flag();
            o.version = true;
        } else if (ReadServerOption(reader, server)) {
            // --server, --tls*, --user, --password-file: read as every tool reads them
        } else if (arg == "--db") {
            o.db = value();
            if (o.db->empty()) throw EUsageError("--db precisa de um nome de arquivo");
        } else if (arg == "--load") {
            o.load = value();
            if (o.load->empty()) throw EUsageError("--load precisa de um arquivo de fixture");
        } else if (arg == "--demo") {
            flag();
            o.demo = true;
        } else if (arg == "--locale") {
            o.locale = value();
        } else if (arg == "--module") {
            o.module = value();
            if (o.module->empty()) throw EUsageError("--module precisa de um caminho");
        } else if (arg == "--trace") {
            std::string list = value();
            std::size_t start = 0;
            for (;;) {
                auto comma = list.find(',', start);
                std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (item == "busy") o.traceBusy = true;
                else if (item == "focus") o.traceFocus = true;
                else throw EUsageError("--trace: item desconhecido \"" + item + "\" (busy, focus)");
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw EUsageError("opção desconhecida " + arg);
        } else {
            if (scriptGiven) throw EUsageError("só um roteiro pode ser reproduzido, vieram \"" + o.script + "\" e \"" + arg + "\"");
            o.script = arg;
            scriptGiven = true;
        }
    }
    if (server.serverGiven) {
        o.server = EndpointText(server.host, server.port);
        o.serverHost = server.host;
        o.serverPort = server.port;
    }
    o.tls = server.tls;
    o.user = server.user;
    o.passwordFile = server.passwordFile;
    if (o.server && (o.db || o.load || o.demo))
        throw EUsageError("--server indica um servidor já em execução; não combina com --db, --load nem --demo");
    if (o.tls.enabled && !o.server)
        throw EUsageError("--tls, --tls-ca e --tls-pin vão com --server (o servidor embutido roda em loopback, sem "
                          "criptografia)");
    CheckServerOptions(server);
    if (!o.server && !o.db && !o.load) o.demo = true;
    return o;
}

std::string UsageText() {
    return std::string("Uso: hlv-script [opções] [ROTEIRO]\n"
           "Reproduz uma sessão da tela \"Cálculo Receita Bruta (Simples Nacional)\" a partir de\n"
           "ROTEIRO (a entrada padrão quando ROTEIRO falta ou é \"-\") e escreve o que o usuário viu.\n"
           "\n"
           "Servidor (um destes; padrão --demo):\n"
           "  --server HOST:PORTA  usa um hlv-server em execução\n"
           "  --db ARQUIVO         inicia um hlv-server embutido sobre ARQUIVO\n"
           "  --load FIXTURE       carrega FIXTURE.json no banco do servidor embutido antes\n"
           "                       (um banco temporário novo, a menos que --db seja dado)\n"
           "  --demo               servidor embutido sobre um banco de demonstração novo\n"
           "\n")  +
           "Conexão segura (com --server):\n" +
           TlsUsageText() +
           "\n"
           "Entrada (um servidor com usuários):\n" +
           LoginUsageText() +
           "\n"
           "Sessão:\n"
           "  --locale NOME        formato dos números da tela: pt_BR, C, ... (padrão: o ambiente)\n"
           "  --trace LISTA        linhas a mais na transcrição, separadas por vírgula: busy, focus\n"
           "  --module CAMINHO     o módulo da tela (padrão: PKG_HLV30512.so ao lado do programa,\n"
           "                       na pasta de bibliotecas instalada ou na árvore de compilação)\n"
           "  --help, --version\n"
           "\n"
           "Código de saída: 0 o roteiro rodou até o fim; 2 um erro no roteiro ou na linha de comando\n"
           "(o número da linha na saída de erros); 1 a sessão não pôde começar (servidor ou módulo).\n"
           "Veja docs/script-host.md para a linguagem dos roteiros e a transcrição.\n";
}

}  // namespace hlv::script
