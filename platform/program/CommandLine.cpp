#include "platform/program/CommandLine.h"

#include <cctype>

namespace hlv {

namespace {

// A port number from `min` (0 or 1) to 65535.
int PortInRange(const std::string& text, const std::string& what, int min) {
    const std::string range = "de " + std::to_string(min) + " a 65535";
    if (text.empty() || text.size() > 5)
        throw EUsageError(what + ": \"" + text + "\" não é um número de porta (" + range + ")");
    int port = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            throw EUsageError(what + ": \"" + text + "\" não é um número de porta (" + range + ")");
        port = port * 10 + (c - '0');
    }
    if (port < min || port > 65535) throw EUsageError(what + ": a porta " + text + " está fora do intervalo " + range);
    return port;
}

void ParseAddress(const std::string& text, const std::string& what, int minPort, std::string& host, int& port) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw EUsageError(what + ": informe HOST:PORTA, não \"" + text + "\"");
    std::string h = text.substr(0, colon);
    // An IPv6 address is written in brackets: [::1]:4055.
    const bool opens = h.front() == '[', closes = h.back() == ']';
    if (opens != closes || (opens && h.size() < 3))
        throw EUsageError(what + ": endereço IPv6 mal escrito \"" + h + "\" (escreva [ENDEREÇO]:PORTA)");
    if (opens) h = h.substr(1, h.size() - 2);
    for (char c : h)
        if (std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c)))
            throw EUsageError(what + ": o nome do servidor \"" + h + "\" tem espaços ou caracteres de controle");
    port = PortInRange(text.substr(colon + 1), what, minPort);
    host = h;
}

}  // namespace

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
    if (next_ >= args_.size()) throw EUsageError(arg_ + " precisa de um valor");
    return args_[next_++];
}

void TArgReader::Flag() const {
    if (inlineValue_) throw EUsageError(arg_ + " não aceita valor");
}

int ParsePort(const std::string& text, const std::string& what) { return PortInRange(text, what, 1); }

void ParseServerAddress(const std::string& text, const std::string& what, std::string& host, int& port) {
    ParseAddress(text, what, 1, host, port);
}

void ParseListenAddress(const std::string& text, const std::string& what, std::string& host, int& port) {
    ParseAddress(text, what, 0, host, port);
}

void ParseHostPort(const std::string& text, std::string& host, int& port) {
    ParseServerAddress(text, "--server", host, port);
}

}  // namespace hlv
