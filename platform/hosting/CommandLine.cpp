#include "platform/hosting/CommandLine.h"

namespace hlv {

bool ReadTlsOption(TArgReader& reader, TTlsSettings& tls) {
    const std::string& arg = reader.Arg();
    if (arg == "--tls") {
        reader.Flag();
    } else if (arg == "--tls-ca") {
        tls.caFile = reader.Value();
        if (tls.caFile.empty()) throw EUsageError("--tls-ca precisa de um nome de arquivo");
    } else if (arg == "--tls-pin") {
        tls.pinSha256 = NormalizePin(reader.Value());
        if (tls.pinSha256.empty())
            throw EUsageError("--tls-pin precisa da impressão digital SHA-256 do certificado do servidor (64 dígitos "
                              "hexadecimais, ':' entre os bytes permitido)");
    } else {
        return false;
    }
    tls.enabled = true;
    return true;
}

std::string TlsUsageText() {
    return "  --tls                TLS com o servidor de --server; o certificado dele conferido com\n"
           "                       as autoridades certificadoras do sistema\n"
           "  --tls-ca ARQUIVO     TLS; o certificado conferido com as autoridades de ARQUIVO (PEM)\n"
           "  --tls-pin SHA256     TLS; o certificado do servidor precisa ter esta impressão digital\n"
           "                       SHA-256 (como `openssl x509 -noout -fingerprint -sha256` a mostra)\n";
}

}  // namespace hlv
