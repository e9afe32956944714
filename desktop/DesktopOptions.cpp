#include "desktop/DesktopOptions.h"

#include <cctype>

namespace hlv::desktop {

TDesktopOptions ParseDesktopOptions(const std::vector<std::string>& args) {
    TDesktopOptions o;
    TArgReader reader(args);
    while (reader.Next()) {
        const std::string arg = reader.Arg();
        auto value = [&] { return reader.Value(); };
        auto flag = [&] { reader.Flag(); };

        if (arg == "-h" || arg == "--help") flag(), o.help = true;
        else if (arg == "--version") flag(), o.version = true;
        else if (arg == "--server") {
            std::string host;
            int port = 0;
            ParseServerAddress(value(), "--server", host, port);
            o.serverHost = host;
            o.serverPort = port;
        } else if (ReadTlsOption(reader, o.tls)) {
        } else if (arg == "--db") {
            o.db = value();
            if (o.db->empty()) throw EUsageError("--db precisa de um nome de arquivo");
        } else if (arg == "--module") {
            o.module = value();
            if (o.module->empty()) throw EUsageError("--module precisa de um nome de arquivo");
        } else if (arg == "--locale") {
            o.locale = value();
        } else if (arg == "--config") {
            o.configFile = value();
            if (o.configFile->empty()) throw EUsageError("--config precisa de um nome de arquivo");
        } else if (arg == "--open") {
            flag();
            o.open = true;
        } else if (arg == "--no-restore") {
            flag();
            o.noRestore = true;
        } else if (arg == "--report") {
            flag();
            o.actions.push_back({TStartupAction::Report, {}});
            o.open = true;
        } else if (arg == "--screenshot") {
            o.screenshot = value();
            if (o.screenshot.empty()) throw EUsageError("--screenshot precisa de um nome de arquivo");
            o.open = true;
        } else if (arg == "--keys") {
            o.actions.push_back({TStartupAction::Keys, value()});
            o.open = true;
        } else if (arg == "--page") {
            o.actions.push_back({TStartupAction::Page, value()});
            if (o.actions.back().argument.empty()) throw EUsageError("--page precisa do nome de uma página");
            o.open = true;
        } else {
            throw EUsageError("opção desconhecida \"" + reader.Raw() + "\"");
        }
    }
    if (o.db && o.serverHost) throw EUsageError("--db é para o servidor embutido; não combina com --server");
    return o;
}

std::string UsageText() {
    return R"USAGE(Uso: hlv-desktop [opções]
Abre a janela do "Cálculo Receita Bruta (Simples Nacional)".

Sem um servidor configurado, um hlv-server embutido roda numa porta livre de
loopback sobre o banco de demonstração ~/.local/share/hlv30512/demo.db
(criado quando não existe) e para junto com a janela.

Opções:
  --server HOST:PORTA  usa o servidor de aplicação desse endereço (prevalece
                       sobre o arquivo de configurações e sobre
                       HLV_SERVER_HOST / HLV_SERVER_PORT)
  --tls, --tls-ca ARQUIVO, --tls-pin SHA256
                       TLS com o servidor configurado: o certificado dele
                       conferido com as autoridades certificadoras do sistema,
                       com as de ARQUIVO (PEM) ou com esta impressão digital
                       SHA-256 (também tls=yes, tls-ca=, tls-pin= em [server]
                       no arquivo de configurações)
  --db ARQUIVO         o banco do servidor embutido no lugar de demo.db
  --config ARQUIVO     arquivo de configurações no lugar de
                       ~/.config/hlv30512/desktop.ini
  --module ARQUIVO     o módulo da tela (padrão: PKG_HLV30512.so ao lado do
                       programa, na pasta de bibliotecas instalada ou na
                       árvore de compilação)
  --locale NOME        formato dos números: pt_BR (1.234,50), C (1,234.50),
                       ...; padrão: o arquivo de configurações, senão LC_ALL,
                       LC_NUMERIC, LANG
  --open               abre a tela na partida
  --no-restore         começa do zero: sem as posições das janelas, a última
                       empresa, tabela, ano e página lembradas da última
                       sessão (o que for feito agora continua sendo lembrado)
  --keys TEXTO         depois de abrir, digita TEXTO na tela como teclas
                       (\t Tab, \T Shift+Tab, \n Enter, \e Escape, \\ barra
                       invertida)
  --page NOME          depois de abrir, clica na aba dessa página (o nome,
                       tshReceita, ou o título, "Receita Bruta")
  --report             depois de abrir (e dos passos anteriores), abre
                       Relatórios > Receita Bruta e RBT12 com o que a tela
                       mostra
  --screenshot ARQUIVO
                       depois de abrir (e dos passos --keys / --page, na ordem
                       dada), grava um PNG da janela principal e termina
  --help, --version

Ambiente: HLV_SERVER_HOST, HLV_SERVER_PORT (um servidor a usar),
XDG_CONFIG_HOME, XDG_DATA_HOME (onde ficam as configurações e o demo.db).
)USAGE";
}

}  // namespace hlv::desktop
