#include "server/app/Options.h"

#include <asio/ip/address.hpp>

#include <charconv>
#include <cstdlib>
#include <thread>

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
        throw UsageError(option + " needs a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                         ", not '" + text + "'");
    return v;
}

void SetDbUrl(Options& o, const std::string& option, const std::string& conninfo) {
    if (conninfo.empty()) throw UsageError(option + " needs a connection string");
    try {
        CheckConnInfo(conninfo);
    } catch (const std::invalid_argument& e) {
        throw UsageError(option + ": " + e.what());
    }
    o.dbUrl = conninfo;
    o.db.clear();
}

std::string NonEmpty(const std::string& option, std::string text) {
    if (text.empty()) throw UsageError(option + " needs a file name");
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
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
        throw UsageError("--listen needs ADDRESS:PORT, not '" + text + "'");
    std::string host = text.substr(0, colon);
    if (host.front() == '[') {
        if (host.back() != ']' || host.size() < 3) throw UsageError("--listen: bad IPv6 address '" + host + "'");
        host = host.substr(1, host.size() - 2);
    }
    config.address = host;
    config.port = static_cast<std::uint16_t>(Number("--listen", text.substr(colon + 1), 0, 65535));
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
    if (o.exit && !o.load && !o.demo) throw UsageError("--exit goes with --load or --demo");
    if (o.server.tlsCertFile.empty() != o.server.tlsKeyFile.empty())
        throw UsageError("--tls-cert and --tls-key go together");
    if (!IsLoopback(o.server.address) && o.server.tlsCertFile.empty())
        throw UsageError("refusing to listen on " + o.server.address +
                         ": an address other than loopback carries passwords and fiscal data over the network, so it "
                         "needs TLS (--tls-cert and --tls-key) and authentication");
    if (!IsLoopback(o.server.address) && !o.server.authentication)
        throw UsageError("refusing to listen on " + o.server.address +
                         " with --auth none: anyone who reached the address could read and change every company; "
                         "an address other than loopback needs authentication (--auth password)");
    return o;
}

void ApplyOptions(const std::vector<std::string>& args, Options& o) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
            return args[++i];
        };
        auto flag = [&] {
            if (inlineValue) throw UsageError(arg + " takes no value");
        };
        if (arg == "--listen") ParseListen(value(), o.server);
        else if (arg == "--db") {
            std::string db = value();
            if (db.empty()) throw UsageError("--db needs a file name");
            if (IsPostgresUri(db)) SetDbUrl(o, arg, db);
            else o.db = db, o.dbUrl.clear();
        } else if (arg == "--db-url") SetDbUrl(o, arg, value());
        else if (arg == "--db-password-file") o.dbPasswordFile = NonEmpty(arg, value()); else if (arg == "--load") o.load = value();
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
            if (v != "password" && v != "none") throw UsageError("--auth needs password or none, not '" + v + "'");
            o.server.authentication = v == "password";
        }
        else if (arg == "--help" || arg == "-h") flag(), o.help = true;
        else if (arg == "--version") flag(), o.version = true;
        else throw UsageError("unknown option '" + args[i] + "'");
    }
}

std::string UsageText() {
    std::string text = R"(Usage: hlv-server [OPTIONS]
Application server of the remote data module HLV30512.rdmReceitaBruta
(JSON-RPC 2.0 over TCP, one JSON object per line) on a SQLite or PostgreSQL database.

  --listen ADDR:PORT      address to listen on (default 127.0.0.1:5030; port 0
                          picks a free port). Once listening, prints the line
                          "listening ADDR:PORT" to standard output.
  --db FILE               database file (default
                          $XDG_DATA_HOME/hlv30512/receita-bruta.db or
                          ~/.local/share/hlv30512/receita-bruta.db); created,
                          with its folder, when missing
  --db postgresql://USER@HOST:PORT/DBNAME?...
  --db-url CONNINFO       a PostgreSQL database instead (a URI or any libpq
                          connection string, "host=... dbname=..."), shared by
                          every server pointed at it; its schema is created or
                          brought up to date at start. The password never goes
                          here: it comes from --db-password-file, PGPASSWORD or
                          the password file of PGPASSFILE (~/.pgpass)
  --db-password-file FILE the PostgreSQL password: the first line of FILE
  --demo                  fill an empty database with demonstration data
  --load FIXTURE.json     load a fixture into the database (all or nothing)
  --exit                  with --load or --demo: exit once the data is loaded
  --workers N             worker threads, each with its own database
                          connection (default: the number of cores, 2 to 16)
  --max-line-bytes N      longest request line (default 1048576); a longer one
                          is refused and its connection closed
  --line-timeout SECONDS  a request line must be complete this long after its
                          first byte, else it is refused and its connection
                          closed (default 60; 0: no limit)
  --max-pending-bytes N   bytes of unfinished request lines held for all
                          connections together; the connection whose read
                          passes it is refused (default 67108864; 0: no limit)
  --max-connections N     open connections at most (default 256)
  --max-connections-per-client N
                          open connections from one client address at most
                          (default 64; 0: no limit of its own)
  --idle-timeout SECONDS  close connections silent this long (default 900;
                          0: never)
  --write-timeout SECONDS close a connection whose answer has not gone out in
                          this time: a client that stopped reading (default 30;
                          0: never)
  --auth password|none    password (the default): every connection logs in
                          with a user and password (system.login) and each
                          call is checked against the user's rights; users and
                          rights are managed with hlv-admin. none: anyone who
                          reaches the port may do everything (a loopback demo)
  --tls-cert FILE         TLS (1.2 or later) on every connection: the server's
                          certificate chain (PEM); goes with --tls-key
  --tls-key FILE          the private key of --tls-cert (PEM)
  --exit-with-stdin       stop when standard input closes (for hosts that run
                          the server as a child process)
  --config FILE           read the options from FILE first (default
                          @HLV_SERVER_CONF@ when it exists): one
                          "option = value" per line, the option named as here
                          without its dashes, "yes" for an option without a
                          value; the command line wins
  --help                  show this text
  --version               show the version

An address other than loopback (127.0.0.0/8, ::1) is refused without TLS and
authentication.
SIGINT and SIGTERM stop the server cleanly: calls under way finish first.
With JOURNAL_STREAM naming its standard error (a systemd service) the log
lines carry no time of their own: the journal adds it.
)";
    const std::string mark = "@HLV_SERVER_CONF@";
    text.replace(text.find(mark), mark.size(), DefaultConfigPath());
    return text;
}

std::string DefaultConfigPath() { return HLV_SERVER_CONF; }

std::string DefaultDbPath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (xdg && *xdg == '/') base = xdg;
    else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.local/share";
    }
    return base + "/hlv30512/receita-bruta.db";
}

}  // namespace hlv::server
