#pragma once
// Certificates made at test time with the openssl program: a certificate
// authority, a server certificate it signs for 127.0.0.1 and localhost, and
// whatever else a test needs to be refused (another authority, a certificate
// for another host). Nothing is kept after the test.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace test_certs {

namespace fs = std::filesystem;

inline void Run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("openssl failed: " + command);
}

// A certificate authority: ca.pem and ca.key in `dir`, under `name`.
inline void MakeAuthority(const fs::path& dir, const std::string& name) {
    fs::create_directories(dir);
    Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj '/CN=" + name +
        "' -keyout '" + (dir / "ca.key").string() + "' -out '" + (dir / "ca.pem").string() + "'");
}

// server.pem and server.key in `dir`, signed by the authority in `caDir`, for
// the subject alternative names `san` (e.g. "IP:127.0.0.1,DNS:localhost").
inline void MakeServer(const fs::path& dir, const fs::path& caDir, const std::string& san) {
    fs::create_directories(dir);
    const std::string key = (dir / "server.key").string(), csr = (dir / "server.csr").string();
    const std::string ext = (dir / "server.ext").string();
    std::ofstream(ext) << "subjectAltName=" << san << "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
                       << "extendedKeyUsage=serverAuth\n";
    Run("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=hlv-server' -keyout '" +
        key + "' -out '" + csr + "'");
    Run("openssl x509 -req -in '" + csr + "' -CA '" + (caDir / "ca.pem").string() + "' -CAkey '" +
        (caDir / "ca.key").string() + "' -CAcreateserial -days 2 -extfile '" + ext + "' -out '" +
        (dir / "server.pem").string() + "'");
}

// The SHA-256 fingerprint of a PEM certificate, as 64 lower-case hex digits.
inline std::string Fingerprint(const fs::path& pem) {
    const std::string cmd = "openssl x509 -in '" + pem.string() + "' -noout -fingerprint -sha256";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) throw std::runtime_error("openssl failed: " + cmd);
    char buf[512] = {};
    std::string out;
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
    auto eq = out.find('=');
    if (eq == std::string::npos) throw std::runtime_error("no fingerprint in: " + out);
    std::string hex;
    for (char c : out.substr(eq + 1))
        if (std::isxdigit(static_cast<unsigned char>(c))) hex.push_back(static_cast<char>(std::tolower(c)));
    return hex;
}

}  // namespace test_certs
