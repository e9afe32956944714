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
            if (o.db->empty()) throw EUsageError("--db needs a file name");
        } else if (arg == "--module") {
            o.module = value();
            if (o.module->empty()) throw EUsageError("--module needs a file name");
        } else if (arg == "--locale") {
            o.locale = value();
        } else if (arg == "--config") {
            o.configFile = value();
            if (o.configFile->empty()) throw EUsageError("--config needs a file name");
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
            if (o.screenshot.empty()) throw EUsageError("--screenshot needs a file name");
            o.open = true;
        } else if (arg == "--keys") {
            o.actions.push_back({TStartupAction::Keys, value()});
            o.open = true;
        } else if (arg == "--page") {
            o.actions.push_back({TStartupAction::Page, value()});
            if (o.actions.back().argument.empty()) throw EUsageError("--page needs a page name");
            o.open = true;
        } else {
            throw EUsageError("unknown option \"" + reader.Raw() + "\"");
        }
    }
    if (o.db && o.serverHost) throw EUsageError("--db is for the embedded server; it cannot go with --server");
    return o;
}

std::string UsageText() {
    return R"USAGE(Usage: hlv-desktop [options]
Opens the desktop window of "Cálculo Receita Bruta (Simples Nacional)".

Without a configured server an embedded hlv-server runs on a free loopback
port over the demonstration database ~/.local/share/hlv30512/demo.db
(created when missing) and stops with the window.

  --server HOST:PORT   use the application server there (overrides the
                       settings file and HLV_SERVER_HOST / HLV_SERVER_PORT)
  --tls, --tls-ca FILE, --tls-pin SHA256
                       TLS to the configured server: its certificate
                       checked against the system's certificate authorities,
                       those in FILE (PEM), or this SHA-256 fingerprint (also
                       tls=yes, tls-ca=, tls-pin= under [server] in the
                       settings file)
  --db FILE            the embedded server's database instead of demo.db
  --config FILE        settings file instead of ~/.config/hlv30512/desktop.ini
  --module FILE        the screen module (default: PKG_HLV30512.so beside
                       the program, in the installed library folder or in
                       the build tree)
  --locale NAME        number format: pt_BR (1.234,50), C (1,234.50), ...;
                       default: the settings file, else LC_ALL, LC_NUMERIC, LANG
  --open               open the screen at start
  --no-restore         start clean: without the windows' places, the last
                       company, table, year and page remembered from the
                       last session (what is done now is still remembered)
  --keys TEXT          after opening, type TEXT into the screen as key presses
                       (\t Tab, \T Shift+Tab, \n Enter, \e Escape, \\ backslash)
  --page NAME          after opening, click the tab of that page (its name,
                       tshReceita, or its caption, "Receita Bruta")
  --report             after opening (and the steps before it), open
                       Relatórios > Receita Bruta e RBT12 with what the screen shows
  --screenshot FILE    after opening (and the --keys / --page steps, in their
                       order), save a PNG of the main window and exit
  --help, --version

Environment: HLV_SERVER_HOST, HLV_SERVER_PORT (a server to use),
XDG_CONFIG_HOME, XDG_DATA_HOME (where the settings and demo.db are kept).
)USAGE";
}

}  // namespace hlv::desktop
