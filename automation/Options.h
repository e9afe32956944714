#pragma once
// The command line of hlv-script.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/hosting/CommandLine.h"
#include "platform/hosting/ServerOptions.h"

namespace hlv::script {

using EUsageError = hlv::EUsageError;

struct TOptions {
    std::string script;                 // the script file; empty or "-": standard input
    std::optional<std::string> server;  // --server HOST:PORT (a running server)
    std::string serverHost;             // from --server
    int serverPort = 0;
    TTlsSettings tls;                   // --tls, --tls-ca, --tls-pin (with --server)
    std::optional<std::string> db;      // --db FILE
    std::optional<std::string> load;    // --load FIXTURE.json
    bool demo = false;                  // --demo (also when no server option is given)
    std::optional<std::string> locale;  // --locale NAME
    bool traceBusy = false;             // --trace busy
    bool traceFocus = false;            // --trace focus
    std::optional<std::string> module;  // --module PATH
    std::optional<std::string> user;          // --user NAME: log in as NAME when the server asks
    std::optional<std::string> passwordFile;  // --password-file FILE (else $HLV_PASSWORD)
    bool help = false;
    bool version = false;

    // True when the session starts its own hlv-server.
    bool Embedded() const { return !server.has_value(); }
};

// Parses the arguments (without the program name). Throws EUsageError.
TOptions ParseOptions(const std::vector<std::string>& args);

// The password of --user: ReadPassword(options.passwordFile), shared with the other tools.
using hlv::ReadPassword;

using hlv::ParseHostPort;

// The --help text.
std::string UsageText();

}  // namespace hlv::script
