#pragma once
// Where the desktop finds its application server and how it shows numbers:
// the command line over the environment over the settings file.
//
// Settings file (INI), by default $XDG_CONFIG_HOME/hlv30512/desktop.ini
// (~/.config/hlv30512/desktop.ini):
//   [server]
//   host=fiscal-srv.example
//   port=4055
//   tls-ca=/etc/hlv30512/ca.pem       (or tls-pin=SHA256, or tls=yes: TLS)
//   [display]
//   locale=pt_BR
// Environment: HLV_SERVER_HOST, HLV_SERVER_PORT. Command line: --server
// HOST:PORT, --locale NAME. Without a host from any of them the desktop runs
// its own embedded server over the demonstration database in the data
// folder ($XDG_DATA_HOME/hlv30512, ~/.local/share/hlv30512).

#include <functional>
#include <optional>
#include <string>

#include "desktop/DesktopOptions.h"
#include "platform/program/UserDirs.h"

namespace hlv::desktop {

// Reads an environment variable; nullopt when unset.
using TEnvLookup = hlv::TEnvironmentLookup;
using hlv::ProcessEnvironment;

struct TDesktopConfig {
    // True when no server is configured: the desktop starts its own.
    bool embedded = true;
    std::string serverHost;
    int serverPort = 0;
    TTlsSettings tls;  // a configured server only; the embedded one is plain on loopback
    // Where the host and port came from, for messages ("command line", ...).
    std::string serverSource;
    std::string configFile;  // the settings file consulted (it may not exist)
    std::string dataDir;     // the embedded server's folder (database, log)
    std::string dbPath;      // the embedded server's database
    std::string statePath;   // what is remembered between sessions (data folder, state.ini)
    std::string locale;      // the number format's locale name
};

// $XDG_CONFIG_HOME/hlv30512/desktop.ini, else $HOME/.config/hlv30512/desktop.ini
// (platform/program/UserDirs.h: a relative XDG_CONFIG_HOME is ignored).
// Throws EUsageError when neither variable gives a folder.
std::string DefaultConfigFile(const TEnvLookup& env);
// $XDG_DATA_HOME/hlv30512, else $HOME/.local/share/hlv30512 (the same way).
std::string DefaultDataDir(const TEnvLookup& env);

// Puts the three sources together. A host without a port (or a port
// without a host), a port outside 1..65535, a host with blanks, or a locale
// the number format does not know (named on the command line or in the
// file) is an EUsageError naming where it came from. Without a locale named
// on the command line or in the file, DefaultNumberLocale decides (pt_BR
// unless the environment names another locale the number format knows).
TDesktopConfig ResolveConfig(const TDesktopOptions& options, const TEnvLookup& env);

}  // namespace hlv::desktop
