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

void ParseHostPort(const std::string& text, std::string& host, int& port) {
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
        throw EUsageError("--server needs HOST:PORT, not \"" + text + "\"");
    host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    std::string p = text.substr(colon + 1);
    for (char c : p)
        if (!std::isdigit(static_cast<unsigned char>(c))) throw EUsageError("--server: bad port \"" + p + "\"");
    if (p.size() > 5 || std::stoi(p) < 1 || std::stoi(p) > 65535)
        throw EUsageError("--server: the port must be 1 to 65535, not " + p);
    port = std::stoi(p);
}

}  // namespace hlv
