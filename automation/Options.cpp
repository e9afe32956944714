#include "automation/Options.h"

namespace hlv::script {

TOptions ParseOptions(const std::vector<std::string>& args) {
    TOptions o;
    bool scriptGiven = false;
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
        } else if (arg == "--server") {
            o.server = value();
            ParseHostPort(*o.server, o.serverHost, o.serverPort);
        } else if (ReadTlsOption(reader, o.tls)) {
        } else if (arg == "--db") {
            o.db = value();
            if (o.db->empty()) throw EUsageError("--db needs a file name");
        } else if (arg == "--load") {
            o.load = value();
            if (o.load->empty()) throw EUsageError("--load needs a fixture file");
        } else if (arg == "--demo") {
            flag();
            o.demo = true;
        } else if (arg == "--locale") {
            o.locale = value();
        } else if (arg == "--module") {
            o.module = value();
            if (o.module->empty()) throw EUsageError("--module needs a path");
        } else if (arg == "--user") {
            o.user = value();
            if (o.user->empty()) throw EUsageError("--user needs a user name");
        } else if (arg == "--password-file") {
            o.passwordFile = value();
            if (o.passwordFile->empty()) throw EUsageError("--password-file needs a file name");
        } else if (arg == "--trace") {
            std::string list = value();
            std::size_t start = 0;
            for (;;) {
                auto comma = list.find(',', start);
                std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (item == "busy") o.traceBusy = true;
                else if (item == "focus") o.traceFocus = true;
                else throw EUsageError("--trace: unknown item \"" + item + "\" (busy, focus)");
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw EUsageError("unknown option " + arg);
        } else {
            if (scriptGiven) throw EUsageError("only one script can be played, got \"" + o.script + "\" and \"" + arg + "\"");
            o.script = arg;
            scriptGiven = true;
        }
    }
    if (o.server && (o.db || o.load || o.demo))
        throw EUsageError("--server names a running server; it cannot be combined with --db, --load or --demo");
    if (o.tls.enabled && !o.server)
        throw EUsageError("--tls, --tls-ca and --tls-pin go with --server (the embedded server runs on loopback, in "
                          "the clear)");
    if (o.passwordFile && !o.user) throw EUsageError("--password-file goes with --user");
    if (!o.server && !o.db && !o.load) o.demo = true;
    return o;
}

std::string UsageText() {
    return std::string("Usage: hlv-script [options] [SCRIPT]\n"
           "Plays a session of the screen \"Cálculo Receita Bruta (Simples Nacional)\" from SCRIPT\n"
           "(standard input when SCRIPT is absent or \"-\") and prints what the user saw.\n"
           "\n"
           "Server (one of; default --demo):\n"
           "  --server HOST:PORT  use a running hlv-server\n"
           "  --db FILE           start an embedded hlv-server over FILE\n"
           "  --load FIXTURE      load FIXTURE.json into the embedded server's database first\n"
           "                      (a fresh temporary database unless --db is given)\n"
           "  --demo              embedded server over a fresh demonstration database\n"
           "\n")  +
           "Secure connection (with --server):\n" +
           TlsUsageText() +
           "\n"
           "Session:\n"
           "Login (a server with users):\n"
           "  --user NAME         log in as NAME when the server asks\n"
           "  --password-file F   the password: the first line of F (else $HLV_PASSWORD)\n"
           "\n"
           "  --locale NAME       number format of the screen: pt_BR, C, ... (default: environment)\n"
           "  --trace LIST        extra transcript lines, a comma list of: busy, focus\n"
           "  --module PATH       the screen module (default: PKG_HLV30512.so beside the program,\n"
           "                      in the installed library folder or in the build tree)\n"
           "  --help, --version\n"
           "\n"
           "Exit status: 0 the script ran to its end; 2 a script or command-line error (line number\n"
           "on standard error); 1 the session could not start (server or module).\n"
           "See docs/script-host.md for the script language and the transcript.\n";
}

}  // namespace hlv::script
