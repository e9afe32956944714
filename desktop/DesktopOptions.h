#pragma once
// The command line of hlv-desktop.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/hosting/CommandLine.h"

namespace hlv::desktop {

using EUsageError = hlv::EUsageError;

// One step played on the screen after it opened, in command-line order.
struct TStartupAction {
    enum Kind { Keys, Page, Report };
    Kind kind = Keys;
    std::string argument;  // the keys (escapes resolved later) or the page's name or caption; none for Report
};

struct TDesktopOptions {
    bool help = false;
    bool version = false;
    // --server HOST:PORT
    std::optional<std::string> serverHost;
    std::optional<int> serverPort;
    // --tls, --tls-ca FILE, --tls-pin SHA256 (a configured server only)
    TTlsSettings tls;
    // --db FILE: the embedded server's database instead of the user's demo.db
    std::optional<std::string> db;
    std::optional<std::string> module;
    std::optional<std::string> locale;
    std::optional<std::string> configFile;
    // --open, or implied by --screenshot, --keys and --page
    bool open = false;
    // --no-restore: start without what was remembered (it is still kept)
    bool noRestore = false;
    std::string screenshot;
    std::vector<TStartupAction> actions;
};

// Reads the arguments (without the program name). Options take their value
// as the next argument or after '=' (--server=host:4055). Throws EUsageError.
TDesktopOptions ParseDesktopOptions(const std::vector<std::string>& args);

std::string UsageText();

}  // namespace hlv::desktop
