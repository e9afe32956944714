// hlv-script: plays a session of the screen module from a script and prints
// what the user saw. See docs/script-host.md.
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "automation/Options.h"
#include "automation/ScriptHostServices.h"
#include "automation/ScriptLanguage.h"
#include "automation/Session.h"
#include "automation/Transcript.h"
#include "platform/data/FormatSettings.h"
#include "platform/hosting/EmbeddedServer.h"
#include "platform/program/Environment.h"
#include "platform/hosting/ModuleLoader.h"
#include "platform/hosting/NumberLocale.h"
#include "platform/hostlib/HostServices.h"

#ifndef HLV_VERSION
#define HLV_VERSION "0.0.0"
#endif

namespace {

using namespace hlv;
using namespace hlv::script;

constexpr int kExitOk = 0;
constexpr int kExitNoStart = 1;
constexpr int kExitScriptError = 2;

void Complain(const std::string& message) { std::cerr << "hlv-script: " << message << std::endl; }

// A folder of this session's own (the embedded server's database and log),
// removed at the end.
class TSessionDir {
public:
    TSessionDir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hlv-script-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) throw std::runtime_error("não foi possível criar uma pasta temporária em " + pattern);
        path_ = buf.data();
    }
    ~TSessionDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TSessionDir(const TSessionDir&) = delete;
    TSessionDir& operator=(const TSessionDir&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Run(const TOptions& options) {
    // Numbers as the chosen locale shows them.
    if (options.locale) {
        try {
            SetFormatLocale(*options.locale);
        } catch (const std::invalid_argument&) {
            Complain("--locale: locale desconhecido \"" + *options.locale + "\" (pt_BR, C, en_US, ...)");
            return kExitScriptError;
        }
    } else {
        SetFormatLocale(DefaultNumberLocale(ProcessEnvironment()));
    }

    std::ifstream file;
    const bool fromStdin = options.script.empty() || options.script == "-";
    const std::string scriptName = fromStdin ? std::string("<stdin>") : options.script;
    if (!fromStdin) {
        file.open(options.script, std::ios::binary);
        if (!file) {
            Complain("não foi possível ler o roteiro " + options.script);
            return kExitScriptError;
        }
    }
    std::istream& script = fromStdin ? std::cin : file;

    std::string modulePath = options.module ? *options.module : TSession::FindModule();
    if (modulePath.empty()) {
        Complain("o módulo da tela PKG_HLV30512.so não foi encontrado ao lado do programa; indique-o com --module");
        return kExitNoStart;
    }

    // The application server: a running one, or our own child process.
    std::unique_ptr<TSessionDir> dir;
    TEmbeddedServer server;
    THostConfig config;
    if (options.Embedded()) {
        try {
            dir = std::make_unique<TSessionDir>();
        } catch (const std::exception& e) {
            Complain(e.what());
            return kExitNoStart;
        }
        TEmbeddedServerOptions so;
        so.serverPath = TEmbeddedServer::FindServerExecutable();
        so.logFile = dir->Path() + "/server.log";
        std::string db = options.db ? *options.db : dir->Path() + (options.demo ? "/demo.db" : "/session.db");
        so.arguments = {"--db", db};
        if (options.demo) so.arguments.push_back("--demo");
        if (options.load) {
            so.arguments.push_back("--load");
            so.arguments.push_back(*options.load);
        }
        try {
            server.Start(so);
        } catch (const std::exception& e) {
            Complain(std::string("o servidor de aplicação embutido não pôde iniciar: ") + e.what());
            std::string log = ReadWhole(so.logFile);
            if (!log.empty()) std::cerr << log << (log.back() == '\n' ? "" : "\n");
            return kExitNoStart;
        }
        config = {server.Host(), server.Port()};
    } else {
        config = {options.serverHost, options.serverPort, options.tls};
    }

    TTranscript transcript(std::cout);
    TScriptHostServices host(transcript);
    host.SetConfiguration(config);
    if (options.user) {
        try {
            host.SetLogin(TCredentials{*options.user, ReadPassword(options.passwordFile)});
        } catch (const EUsageError& e) {
            Complain(e.what());
            return kExitNoStart;
        }
    }
    host.SetTraceBusy(options.traceBusy);
    THostServicesScope hostScope(host);

    int status = kExitOk;
    {
        TSession session(transcript, host, options.traceFocus);
        try {
            session.LoadModule(modulePath);
        } catch (const std::exception& e) {
            Complain(e.what());
            return kExitNoStart;
        }

        std::string text;
        int line = 0;
        while (std::getline(script, text)) {
            ++line;
            if (!text.empty() && text.back() == '\r') text.pop_back();
            transcript.Echo(text);
            try {
                if (auto command = ParseLine(text, line)) session.Play(*command, line);
            } catch (const EScriptError& e) {
                Complain(scriptName + ":" + std::to_string(e.Line() > 0 ? e.Line() : line) + ": " + e.what());
                status = kExitScriptError;
                break;
            } catch (const std::exception& e) {
                Complain(scriptName + ":" + std::to_string(line) + ": " + e.what());
                status = kExitScriptError;
                break;
            }
        }
        if (status == kExitOk) {
            if (host.PendingAnswers() > 0)
                Complain("aviso: " + std::to_string(host.PendingAnswers()) + " resposta(s) na fila não foram usadas");
            if (host.PendingPicks() > 0)
                Complain("aviso: " + std::to_string(host.PendingPicks()) + " escolha(s) na fila não foram usadas");
        }
        session.UnloadModule();
    }
    server.Stop();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // A transcript read through a pipe that closes early must not kill the
    // session before it cleans up after itself.
    std::signal(SIGPIPE, SIG_IGN);

    TOptions options;
    try {
        options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const EUsageError& e) {
        Complain(std::string(e.what()) + " (veja --help)");
        return kExitScriptError;
    }
    if (options.help) {
        std::cout << UsageText();
        return kExitOk;
    }
    if (options.version) {
        std::cout << "hlv-script " << HLV_VERSION << "\n";
        return kExitOk;
    }
    try {
        return Run(options);
    } catch (const std::exception& e) {
        Complain(e.what());
        return kExitNoStart;
    }
}
