#include "server/app/Options.h"

#include <asio/ip/address.hpp>

#include <charconv>
#include <thread>

#include "platform/program/UserDirs.h"
#include "server/app/StoreChoice.h"
#include "server/storage/PgDb.h"

// The configuration file of an installation (set by the build from its layout).
#ifndef HLV_SERVER_CONF
#define HLV_SERVER_CONF "/etc/hlv30512/server.conf"
#endif

namespace hlv::server {

namespace {

std::uint64_t Number(const std::string& option, const std::string& text, std::uint64_t min, std::uint64_t max) {
    std::uint64_t v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v < min || v > max)
        throw UsageError(option + " precisa de um número inteiro de " + std::to_string(min) + " a " +
                         std::to_string(max) + ", não '" + text + "'");
    return v;
}

void SetDbUrl(Options& o, const std::string& option, const std::string& conninfo) {
    if (conninfo.empty()) throw UsageError(option + " precisa de uma string de conexão");
    try {
        CheckConnInfo(conninfo);
    } catch (const std::invalid_argument& e) {
        throw UsageError(option + ": " + e.what());
    }
    o.dbUrl = conninfo;
    o.db.clear();
}

std::string NonEmpty(const std::string& option, std::string text) {
    if (text.empty()) throw UsageError(option + " precisa de um nome de arquivo");
    return text;
}

}  // namespace

bool IsLoopback(const std::string& address) {
    if (address == "localhost") return true;
    asio::error_code ec;
    auto a = asio::ip::make_address(address, ec);
    if (ec) return false;
    if (a.is_v6() && a.to_v6().is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).is_loopback();
    return a.is_loopback();
}

void ParseListen(const std::string& text, ServerConfig& config) {
    std::string host;
    int port = 0;
    ParseListenAddress(text, "--listen", host, port);
    config.address = host;
    config.port = static_cast<std::uint16_t>(port);
}

Options DefaultOptions() {
    Options o;
    unsigned cores = std::thread::hardware_concurrency();
    o.server.workers = cores < 2 ? 2 : (cores > 16 ? 16 : cores);
    return o;
}

Options ParseOptions(const std::vector<std::string>& args) {
    Options o = DefaultOptions();
    ApplyOptions(args, o);
    if (o.exit && !o.load && !o.demo) throw UsageError("--exit só vale com --load ou --demo");
    if (o.server.tlsCertFile.empty() != o.server.tlsKeyFile.empty())
        throw UsageError("--tls-cert e --tls-key vão juntas");
    if (!IsLoopback(o.server.address) && o.server.tlsCertFile.empty())
        throw UsageError("recusado escutar em " + o.server.address +
                         ": um endereço que não é de loopback leva senhas e dados fiscais pela rede, por isso "
                         "precisa de TLS (--tls-cert e --tls-key) e de autenticação");
    if (!IsLoopback(o.server.address) && !o.server.authentication)
        throw UsageError("recusado escutar em " + o.server.address +
                         " com --auth none: quem alcançasse o endereço poderia ler e alterar todas as empresas; "
                         "um endereço que não é de loopback precisa de autenticação (--auth password)");
    return o;
}

void ApplyOptions(const std::vector<std::string>& args, Options& o) {
    TArgReader reader(args);
    while (reader.Next()) {
        const std::string arg = reader.Arg();
        auto value = [&] { return reader.Value(); };
        auto flag = [&] { reader.Flag(); };
        if (arg == "--listen") ParseListen(value(), o.server);
        else if (arg == "--db") {
            std::string db = value();
            if (db.empty()) throw UsageError("--db precisa de um nome de arquivo");
            if (IsPostgresUri(db)) SetDbUrl(o, arg, db);
            else o.db = db, o.dbUrl.clear();
        } else if (arg == "--db-url") SetDbUrl(o, arg, value());
        else if (arg == "--db-password-file") o.dbPasswordFile = NonEmpty(arg, value());
        else if (arg == "--load") o.load = value();
        else if (arg == "--demo") flag(), o.demo = true;
        else if (arg == "--exit") flag(), o.exit = true;
        else if (arg == "--workers") o.server.workers = Number(arg, value(), 1, 256);
        else if (arg == "--max-line-bytes") o.server.maxLineBytes = Number(arg, value(), 1024, 1ull << 31);
        else if (arg == "--max-connections") o.server.maxConnections = Number(arg, value(), 1, 100000);
        else if (arg == "--max-connections-per-client") o.server.maxConnectionsPerClient = Number(arg, value(), 0, 100000);
        else if (arg == "--idle-timeout") o.server.idleTimeout = std::chrono::seconds(Number(arg, value(), 0, 86400 * 30));
        else if (arg == "--write-timeout") o.server.writeTimeout = std::chrono::seconds(Number(arg, value(), 0, 86400));
        else if (arg == "--line-timeout") o.server.lineTimeout = std::chrono::seconds(Number(arg, value(), 0, 86400));
        else if (arg == "--max-pending-bytes") o.server.maxPendingBytes = Number(arg, value(), 0, 1ull << 40);
        else if (arg == "--tls-cert") o.server.tlsCertFile = NonEmpty(arg, value());
        else if (arg == "--tls-key") o.server.tlsKeyFile = NonEmpty(arg, value());
        else if (arg == "--exit-with-stdin") flag(), o.exitWithStdin = true;
        else if (arg == "--auth") {
            // Words a configuration file passes on as they are ("on"/"off" there are flags).
            std::string v = value();
            if (v != "password" && v != "none") throw UsageError("--auth aceita password ou none, não '" + v + "'");
            o.server.authentication = v == "password";
        }
        else if (arg == "--help" || arg == "-h") flag(), o.help = true;
        else if (arg == "--version") flag(), o.version = true;
        else throw UsageError("opção desconhecida '" + reader.Raw() + "'");
    }
}

std::string UsageText() {
    std::string text = R"(Uso: hlv-server [OPÇÕES]
Servidor de aplicação do módulo de dados remoto HLV30512.rdmReceitaBruta
(JSON-RPC 2.0 sobre TCP, um objeto JSON por linha) sobre um banco SQLite ou
PostgreSQL.

Opções:
  --listen ENDEREÇO:PORTA
                          endereço em que escutar (padrão 127.0.0.1:5030; a
                          porta 0 escolhe uma porta livre). Já escutando,
                          escreve a linha "listening ENDEREÇO:PORTA" na saída
                          padrão.
  --db ARQUIVO            arquivo do banco (padrão
                          $XDG_DATA_HOME/hlv30512/receita-bruta.db ou
                          ~/.local/share/hlv30512/receita-bruta.db); criado,
                          com a pasta, quando não existe
  --db postgresql://USUÁRIO@HOST:PORTA/BANCO?...
  --db-url CONEXÃO        um banco PostgreSQL no lugar do arquivo (uma URI ou
                          qualquer string de conexão da libpq, "host=...
                          dbname=..."), compartilhado por todos os servidores
                          que apontam para ele; o esquema é criado ou
                          atualizado na partida. A senha nunca vai aqui: vem de
                          --db-password-file, de PGPASSWORD ou do arquivo de
                          senhas de PGPASSFILE (~/.pgpass)
  --db-password-file ARQUIVO
                          a senha do PostgreSQL: a primeira linha de ARQUIVO
  --demo                  preenche um banco vazio com dados de demonstração
  --load FIXTURE.json     carrega um fixture no banco (tudo ou nada)
  --exit                  com --load ou --demo: termina assim que os dados
                          estão carregados
  --workers N             threads de trabalho, cada uma com sua conexão ao
                          banco (padrão: o número de núcleos, de 2 a 16)
  --max-line-bytes N      linha de pedido mais longa (padrão 1048576); uma
                          mais longa é recusada e a conexão fechada
  --line-timeout SEGUNDOS
                          uma linha de pedido precisa estar completa este tempo
                          depois do primeiro byte, senão é recusada e a conexão
                          fechada (padrão 60; 0: sem limite)
  --max-pending-bytes N   bytes de linhas de pedido incompletas guardados para
                          todas as conexões juntas; a conexão cuja leitura
                          passa do limite é recusada (padrão 67108864; 0: sem
                          limite)
  --max-connections N     no máximo tantas conexões abertas (padrão 256)
  --max-connections-per-client N
                          no máximo tantas conexões abertas de um mesmo
                          endereço de cliente (padrão 64; 0: sem limite
                          próprio)
  --idle-timeout SEGUNDOS
                          fecha as conexões caladas por este tempo (padrão 900;
                          0: nunca)
  --write-timeout SEGUNDOS
                          fecha a conexão cuja resposta não saiu neste tempo:
                          um cliente que parou de ler (padrão 30; 0: nunca)
  --auth password|none    password (o padrão): toda conexão entra com usuário e
                          senha (system.login) e cada chamada é conferida com
                          os direitos do usuário; usuários e direitos são
                          mantidos com o hlv-admin. none: quem alcançar a porta
                          pode fazer tudo (uma demonstração em loopback)
  --tls-cert ARQUIVO      TLS (1.2 ou mais novo) em toda conexão: a cadeia de
                          certificados do servidor (PEM); vai com --tls-key
  --tls-key ARQUIVO       a chave privada de --tls-cert (PEM)
  --exit-with-stdin       para quando a entrada padrão fecha (para os
                          programas que rodam o servidor como processo filho)
  --config ARQUIVO        lê as opções de ARQUIVO primeiro (padrão
                          @HLV_SERVER_CONF@ quando existe): uma
                          "opção = valor" por linha, a opção com o nome daqui
                          sem os traços, "yes" para uma opção sem valor; a
                          linha de comando prevalece
  --help                  mostra este texto
  --version               mostra a versão

Um endereço que não é de loopback (127.0.0.0/8, ::1) é recusado sem TLS e sem
autenticação.
SIGINT e SIGTERM param o servidor de forma limpa: as chamadas em andamento
terminam antes.
Com JOURNAL_STREAM apontando para a saída de erros (um serviço do systemd) as
linhas do log não levam hora própria: o journal a acrescenta.
)";
    const std::string mark = "@HLV_SERVER_CONF@";
    text.replace(text.find(mark), mark.size(), DefaultConfigPath());
    return text;
}

std::string DefaultConfigPath() { return HLV_SERVER_CONF; }

std::string DefaultDbPath() { return ProductUserDir(EUserDir::Data, ProcessEnvironment()) + "/receita-bruta.db"; }

}  // namespace hlv::server
