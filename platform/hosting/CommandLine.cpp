#include "platform/hosting/CommandLine.h"

namespace hlv {

bool ReadTlsOption(TArgReader& reader, TTlsSettings& tls) {
    const std::string& arg = reader.Arg();
    if (arg == "--tls") {
        reader.Flag();
    } else if (arg == "--tls-ca") {
        tls.caFile = reader.Value();
        if (tls.caFile.empty()) throw EUsageError("--tls-ca: informe o arquivo das autoridades certificadoras (PEM)");
    } else if (arg == "--tls-pin") {
        tls.pinSha256 = NormalizePin(reader.Value());
        if (tls.pinSha256.empty())
            throw EUsageError("--tls-pin: informe a impressão digital SHA-256 do certificado do servidor (64 "
                              "dígitos hexadecimais; ':' entre os bytes é aceito)");
    } else {
        return false;
    }
    tls.enabled = true;
    return true;
}

std::string TlsUsageText() {
    return "  --tls                TLS com o servidor de --server; o certificado dele conferido com as\n"
           "                       autoridades certificadoras do sistema\n"
           "  --tls-ca ARQUIVO     TLS; o certificado conferido com as autoridades de ARQUIVO (PEM)\n"
           "  --tls-pin SHA256     TLS; o certificado do servidor deve ter esta impressão digital SHA-256\n"
           "                       (como `openssl x509 -noout -fingerprint -sha256` a mostra)\n";
}

}  // namespace hlv
