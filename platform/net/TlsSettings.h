#pragma once
// How a client checks the server it connects to over TLS.

#include <cctype>
#include <string>

#include "platform/net/Export.h"

namespace hlv {

struct HLV_NET_API TTlsSettings {
    bool enabled = false;  // false: plain TCP
    // PEM file of the certificate authorities trusted to sign the server's
    // certificate (empty: the system's); the certificate must also name the
    // host connected to.
    std::string caFile;
    // SHA-256 of the server's certificate (64 hex digits, ':' between bytes
    // allowed). When set, the certificate must be this one, whoever signed it.
    std::string pinSha256;
};

// The pin as 64 lower-case hex digits, or "" when `text` is not a SHA-256
// fingerprint.
inline std::string NormalizePin(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ':' || c == ' ') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return out.size() == 64 ? out : std::string();
}

}  // namespace hlv
