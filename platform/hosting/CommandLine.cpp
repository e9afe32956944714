#include "platform/hosting/CommandLine.h"

#include <cctype>

namespace hlv {

bool TArgReader::Next() {
    if (next_ >= args_.size()) return false;
    raw_ = args_[next_++];
    arg_ = raw_;
    inlineValue_.reset();
    if (arg_.rfind("--", 0) == 0) {
        auto eq = arg_.find('=');
        if (eq != std::string::npos) {
            inlineValue_ = arg_.substr(eq + 1);
            arg_ = arg_.substr(0, eq);
        }
    }
    return true;
}

std::string TArgReader::Value() {
    if (inlineValue_) return *inlineValue_;
    if (next_ >= args_.size()) throw EUsageError(arg_ + " needs a value");
    return args_[next_++];
}

void TArgReader::Flag() const {
    if (inlineValue_) throw EUsageError(arg_ + " takes no value");
}

int ParsePort(const std::string& text, const std::string& what) {
    if (text.empty() || text.size() > 5)
        throw EUsageError(what + ": \"" + text + "\" não é um número de porta (de 1 a 65535)");
    int port = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            throw EUsageError(what + ": \"" + text + "\" não é um número de porta (de 1 a 65535)");
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) throw EUsageError(what + ": a porta " + text + " está fora do intervalo de 1 a 65535");
    return port;
}

void ParseServerAddress(const std::string& text, const std::string& what, std::string& host, int& port) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw EUsageError(what + ": informe HOST:PORTA, não \"" + text + "\"");
    std::string h = text.substr(0, colon);
    // An IPv6 address is written in brackets: [::1]:4055.
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    for (char c : h)
        if (std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c)))
            throw EUsageError(what + ": o nome do servidor \"" + h + "\" tem espaços ou caracteres de controle");
    if (h.empty()) throw EUsageError(what + ": informe HOST:PORTA, não \"" + text + "\"");
    port = ParsePort(text.substr(colon + 1), what);
    host = h;
}

void ParseHostPort(const std::string& text, std::string& host, int& port) {
    ParseServerAddress(text, "--server", host, port);
}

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
