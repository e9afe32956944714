#pragma once
// The command line of hlv-server.

#include <optional>
#include <string>
#include <vector>

#include "platform/program/CommandLine.h"
#include "server/net/ServerConfig.h"

namespace hlv::server {

// A wrong command line or configuration file: status 2.
using UsageError = hlv::EUsageError;

struct Options {
    ServerConfig server;
    std::string db;                      // SQLite file; empty: the default path
    std::string dbUrl;                   // PostgreSQL connection string; empty: SQLite
    std::string dbPasswordFile;          // the PostgreSQL password, first line of this file
    std::optional<std::string> load;     // fixture to load
    bool demo = false;
    bool exit = false;                   // with --load/--demo: exit once loaded
    bool exitWithStdin = false;
    bool help = false;
    bool version = false;
};

// The options before any argument is read.
Options DefaultOptions();

// Defaults, then args in order (a later value wins), then the checks of
// options that go together. Throws UsageError for an unknown option or a bad
// value.
Options ParseOptions(const std::vector<std::string>& args);

// Applies args to o in order, without the checks of options that go
// together; throws UsageError for an unknown option or a bad value.
void ApplyOptions(const std::vector<std::string>& args, Options& o);

// "HOST:PORT", "[IPV6]:PORT" (port 0: a free one); throws UsageError.
void ParseListen(const std::string& text, ServerConfig& config);

std::string UsageText();

// 127.0.0.0/8, ::1 (also as an IPv4-mapped address) or "localhost".
bool IsLoopback(const std::string& address);

// The configuration file read when no --config is given:
// <sysconfdir>/hlv30512/server.conf (/etc/hlv30512/server.conf when installed
// under /usr).
std::string DefaultConfigPath();

// $XDG_DATA_HOME/hlv30512/receita-bruta.db, else
// ~/.local/share/hlv30512/receita-bruta.db (platform/program/UserDirs.h);
// throws UsageError when neither variable gives a folder.
std::string DefaultDbPath();

}  // namespace hlv::server
