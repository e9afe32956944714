#include "desktop/DesktopConfig.h"

#include "platform/hosting/NumberLocale.h"

#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <stdexcept>


namespace hlv::desktop {

namespace {

struct TSourced {
    std::string value;
    std::string source;
};

std::optional<std::string> NonEmpty(const std::optional<std::string>& v) {
    if (!v || v->empty()) return std::nullopt;
    return v;
}

}  // namespace

std::string DefaultConfigFile(const TEnvLookup& env) { return ProductUserDir(EUserDir::Config, env) + "/desktop.ini"; }

std::string DefaultDataDir(const TEnvLookup& env) { return ProductUserDir(EUserDir::Data, env); }

TDesktopConfig ResolveConfig(const TDesktopOptions& options, const TEnvLookup& env) {
    TDesktopConfig c;
    c.configFile = options.configFile ? *options.configFile : DefaultConfigFile(env);

    // The settings file: missing is fine, unreadable or malformed is not.
    std::optional<TSourced> fileHost, filePort, fileLocale, fileTls, fileTlsCa, fileTlsPin;
    const QString path = QString::fromStdString(c.configFile);
    if (QFileInfo::exists(path)) {
        QSettings settings(path, QSettings::IniFormat);
        if (settings.status() != QSettings::NoError)
            throw EUsageError("o arquivo de configurações " + c.configFile + " não pôde ser lido");
        const std::string where = "o arquivo de configurações " + c.configFile;
        auto read = [&](const char* key) -> std::optional<TSourced> {
            const QVariant v = settings.value(key);
            if (!v.isValid()) return std::nullopt;
            std::string s = v.toString().trimmed().toStdString();
            if (s.empty()) return std::nullopt;
            return TSourced{s, where + " (" + key + ")"};
        };
        fileHost = read("server/host");
        filePort = read("server/port");
        fileTls = read("server/tls");
        fileTlsCa = read("server/tls-ca");
        fileTlsPin = read("server/tls-pin");
        fileLocale = read("display/locale");
    } else if (options.configFile) {
        throw EUsageError("--config: o arquivo de configurações " + c.configFile + " não existe");
    }

    // Each value from the strongest source that gives one.
    std::optional<TSourced> host, port;
    if (options.serverHost) host = TSourced{*options.serverHost, "--server"};
    else if (auto v = NonEmpty(env("HLV_SERVER_HOST"))) host = TSourced{*v, "HLV_SERVER_HOST"};
    else host = fileHost;
    if (options.serverPort) port = TSourced{std::to_string(*options.serverPort), "--server"};
    else if (auto v = NonEmpty(env("HLV_SERVER_PORT"))) port = TSourced{*v, "HLV_SERVER_PORT"};
    else port = filePort;

    if (host && !port)
        throw EUsageError(host->source + " indica o servidor " + host->value +
                          " mas nenhuma porta está configurada (HLV_SERVER_PORT, ou port= em [server] de " +
                          c.configFile + ")");
    if (port && !host)
        throw EUsageError(port->source + " dá uma porta de servidor mas nenhum servidor está configurado "
                          "(HLV_SERVER_HOST, ou host= em [server] de " + c.configFile + ")");
    if (host) {
        std::string h;
        int p = 0;
        // The same checks as the command line's HOST:PORT.
        ParseServerAddress(host->value + ":" + port->value, host->source == port->source ? host->source
                                                                                          : host->source + " / " + port->source,
                           h, p);
        c.embedded = false;
        c.serverHost = h;
        c.serverPort = p;
        c.serverSource = host->source == port->source ? host->source : host->source + " e " + port->source;
    }

    // TLS: the command line's, else the settings file's.
    if (options.tls.enabled) {
        c.tls = options.tls;
    } else {
        if (fileTls) {
            if (fileTls->value != "yes" && fileTls->value != "no")
                throw EUsageError(fileTls->source + ": tls é yes ou no, não \"" + fileTls->value + "\"");
            c.tls.enabled = fileTls->value == "yes";
        }
        if (fileTlsCa) c.tls.enabled = true, c.tls.caFile = fileTlsCa->value;
        if (fileTlsPin) {
            c.tls.enabled = true;
            c.tls.pinSha256 = NormalizePin(fileTlsPin->value);
            if (c.tls.pinSha256.empty())
                throw EUsageError(fileTlsPin->source + ": não é uma impressão digital SHA-256 (64 dígitos hexadecimais)");
        }
    }
    if (c.tls.enabled && c.embedded)
        throw EUsageError("TLS é para um servidor configurado (--server, HLV_SERVER_HOST ou host= em [server]); o "
                          "servidor embutido roda em loopback, sem criptografia");

    c.dataDir = DefaultDataDir(env);
    c.dbPath = options.db ? *options.db : c.dataDir + "/demo.db";
    c.statePath = c.dataDir + "/state.ini";

    // The number format.
    if (options.locale) {
        if (!KnownNumberLocale(*options.locale))
            throw EUsageError("--locale: locale desconhecido \"" + *options.locale + "\" (pt_BR, C, en_US, ...)");
        c.locale = *options.locale;
    } else if (fileLocale) {
        if (!KnownNumberLocale(fileLocale->value))
            throw EUsageError(fileLocale->source + ": locale desconhecido \"" + fileLocale->value + "\" (pt_BR, C, en_US, ...)");
        c.locale = fileLocale->value;
    } else {
        c.locale = DefaultNumberLocale(env);
    }
    return c;
}

}  // namespace hlv::desktop
