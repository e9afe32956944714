#pragma once
// The options of a program that talks to a running application server, read
// the same way by every tool that has them:
//   --server HOST:PORT      the server
//   --tls, --tls-ca FILE, --tls-pin SHA256   TLS and its certificate check (ReadTlsOption)
//   --user NAME             log in as NAME when the server wants a login
//   --password-file FILE    the password: the first line of FILE, else $HLV_PASSWORD
// A password is never taken from the command line itself, where every user of
// the machine can read it (ps, /proc, the shell's history).

#include <optional>
#include <string>
#include <utility>

#include "platform/hosting/CommandLine.h"
#include "platform/hosting/Export.h"
#include "platform/net/ServerSettings.h"

namespace hlv {

class TNetConnection;

struct HLV_HOSTING_API TServerOptions {
    TServerOptions() = default;
    // The program's default server, until --server names another.
    TServerOptions(std::string defaultHost, int defaultPort) : host(std::move(defaultHost)), port(defaultPort) {}

    std::string host;          // from --server; else what the program set as its default
    int port = 0;
    bool serverGiven = false;  // --server was on the command line
    TTlsSettings tls;
    std::optional<std::string> user;
    std::optional<std::string> passwordFile;
};

// True when the reader's argument was one of the options above (read into
// `options`); throws EUsageError for a bad value, and for "--password".
HLV_HOSTING_API bool ReadServerOption(TArgReader& reader, TServerOptions& options);
// What only the whole command line tells: --password-file without --user.
HLV_HOSTING_API void CheckServerOptions(const TServerOptions& options);

// The password for --user: the first line of `passwordFile` (without its CR),
// else the environment variable HLV_PASSWORD. Throws EUsageError when there is
// none, the file cannot be read or its first line is empty.
HLV_HOSTING_API std::string ReadPassword(const std::optional<std::string>& passwordFile);

// The options as the settings of a connection, the password read when --user
// is given. Throws EUsageError.
HLV_HOSTING_API TServerSettings ServerSettingsOf(const TServerOptions& options);

// For a program with nobody to ask for a login: the connection uses the
// settings, and a server that wants a login the settings do not have, or
// refuses theirs, ends the connect with an ENetError that names the options
// to use.
HLV_HOSTING_API void UseServerFromCommandLine(TNetConnection& connection, const TServerSettings& settings);

// The help lines of --user and --password-file (TlsUsageText has the TLS
// options'; each program says its own --server line).
HLV_HOSTING_API std::string LoginUsageText();

}  // namespace hlv
