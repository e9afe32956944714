#include "platform/hosting/ServerOptions.h"

#include <cstdlib>
#include <fstream>

#include "platform/net/NetConnection.h"
#include "platform/net/NetError.h"

namespace hlv {

bool ReadServerOption(TArgReader& reader, TServerOptions& options) {
    const std::string& arg = reader.Arg();
    if (arg == "--server") {
        ParseHostPort(reader.Value(), options.host, options.port);
        options.serverGiven = true;
    } else if (arg == "--user") {
        options.user = reader.Value();
        if (options.user->empty()) throw EUsageError("--user: informe o nome do usuário");
    } else if (arg == "--password-file") {
        options.passwordFile = reader.Value();
        if (options.passwordFile->empty())
            throw EUsageError("--password-file: informe o arquivo que tem a senha na primeira linha");
    } else if (arg == "--password") {
        throw EUsageError("a senha não é aceita na linha de comando, onde outros usuários da máquina podem lê-la: "
                          "use --password-file ARQUIVO (a senha na primeira linha) ou a variável de ambiente "
                          "HLV_PASSWORD");
    } else {
        return ReadTlsOption(reader, options.tls);
    }
    return true;
}

void CheckServerOptions(const TServerOptions& options) {
    if (options.passwordFile && !options.user)
        throw EUsageError("--password-file vale com --user NOME (o usuário de quem é a senha)");
}

std::string ReadPassword(const std::optional<std::string>& passwordFile) {
    if (passwordFile) {
        std::ifstream in(*passwordFile, std::ios::binary);
        std::string line;
        if (!in || !std::getline(in, line))
            throw EUsageError("não foi possível ler a senha do arquivo \"" + *passwordFile + "\"");
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty())
            throw EUsageError("a primeira linha do arquivo \"" + *passwordFile + "\" está vazia: ela deve ter a senha");
        return line;
    }
    if (const char* env = std::getenv("HLV_PASSWORD"); env && *env) return env;
    throw EUsageError("falta a senha do usuário de --user: informe --password-file ARQUIVO (a senha na primeira "
                      "linha) ou a variável de ambiente HLV_PASSWORD");
}

TServerSettings ServerSettingsOf(const TServerOptions& options) {
    TServerSettings s;
    s.host = options.host;
    s.port = options.port;
    s.tls = options.tls;
    if (options.user) s.credentials = TCredentials{*options.user, ReadPassword(options.passwordFile)};
    return s;
}

void UseServerFromCommandLine(TNetConnection& connection, const TServerSettings& settings) {
    UseServer(connection, settings);
    // Asked only when the settings' credentials are missing or were refused:
    // there is nobody to type others, so the connect ends saying what to give.
    const bool haveUser = settings.credentials.has_value();
    connection.SetLoginHandler([haveUser](const TLoginRequest& request) -> std::optional<TCredentials> {
        if (!haveUser)
            throw ENetError("O servidor de aplicação em " + request.server +
                            " exige identificação do usuário: informe --user NOME e a senha em --password-file ARQUIVO "
                            "ou na variável de ambiente HLV_PASSWORD.");
        throw ENetError("Usuário ou senha inválidos para o servidor de aplicação em " + request.server +
                        ": confira o usuário de --user e a senha de --password-file ou de HLV_PASSWORD.");
    });
}

std::string LoginUsageText() {
    return "  --user NOME          entra no servidor como o usuário NOME (servidor com --auth password)\n"
           "  --password-file ARQ  a senha do usuário: a primeira linha de ARQ; sem esta opção, a\n"
           "                       variável de ambiente HLV_PASSWORD (a senha nunca vai na linha de\n"
           "                       comando)\n";
}

}  // namespace hlv
