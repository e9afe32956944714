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
        throw EUsageError(what + ": \"" + text + "\" is not a port number (1 to 65535)");
    int port = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            throw EUsageError(what + ": \"" + text + "\" is not a port number (1 to 65535)");
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) throw EUsageError(what + ": port " + text + " is outside 1 to 65535");
    return port;
}

void ParseServerAddress(const std::string& text, const std::string& what, std::string& host, int& port) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw EUsageError(what + " needs HOST:PORT, not \"" + text + "\"");
    std::string h = text.substr(0, colon);
    // An IPv6 address is written in brackets: [::1]:4055.
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    for (char c : h)
        if (std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c)))
            throw EUsageError(what + ": the host name \"" + h + "\" holds blanks or control characters");
    if (h.empty()) throw EUsageError(what + " needs HOST:PORT, not \"" + text + "\"");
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
        if (tls.caFile.empty()) throw EUsageError("--tls-ca needs a file name");
    } else if (arg == "--tls-pin") {
        tls.pinSha256 = NormalizePin(reader.Value());
        if (tls.pinSha256.empty())
            throw EUsageError("--tls-pin needs the SHA-256 fingerprint of the server's certificate (64 hex digits, "
                              "':' between bytes allowed)");
    } else {
        return false;
    }
    tls.enabled = true;
    return true;
}

std::string TlsUsageText() {
    return "  --tls                TLS to the server named by --server; its certificate checked\n"
           "                       against the system's certificate authorities\n"
           "  --tls-ca FILE        TLS; the certificate checked against the authorities in FILE (PEM)\n"
           "  --tls-pin SHA256     TLS; the server's certificate must have this SHA-256 fingerprint\n"
           "                       (as `openssl x509 -noout -fingerprint -sha256` prints it)\n";
}

}  // namespace hlv
