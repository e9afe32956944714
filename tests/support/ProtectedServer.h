#pragma once
// An hlv-server as a department runs it: users with passwords and rights
// (--auth password), made with hlv-admin, and on request TLS with
// certificates made for the test (TestCertificates.h). The server listens on
// a free loopback port; the tests of the tools and of the desktop run their
// logins against it.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/hosting/EmbeddedServer.h"
#include "tests/support/TestCertificates.h"

namespace test_server {

namespace fs = std::filesystem;

inline std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// A user and the rights granted ({"ler", "01"}, {"meses", "*"}, ...).
struct TUser {
    std::string name;
    std::string password;
    std::vector<std::pair<std::string, std::string>> grants;
};

struct TTlsFiles {
    fs::path ca, otherCa, certificate, key;
    std::string pin;  // the certificate's SHA-256 fingerprint
};

// Makes an authority, a server certificate it signs for 127.0.0.1, and
// another authority whose word the clients must not take. Throws when
// openssl fails (the caller skips the test).
inline TTlsFiles MakeTlsFiles(const fs::path& dir) {
    test_certs::MakeAuthority(dir / "ca", "Autoridade do Escritório");
    test_certs::MakeServer(dir / "server", dir / "ca", "IP:127.0.0.1,DNS:localhost");
    test_certs::MakeAuthority(dir / "other", "Outra Autoridade");
    TTlsFiles f;
    f.ca = dir / "ca" / "ca.pem";
    f.otherCa = dir / "other" / "ca.pem";
    f.certificate = dir / "server" / "server.pem";
    f.key = dir / "server" / "server.key";
    f.pin = test_certs::Fingerprint(f.certificate);
    return f;
}

// The database `db` loaded with `fixture`, and its users (each password on
// hlv-admin's standard input, as a script gives it).
inline void MakeDatabase(const std::string& serverExe, const std::string& adminExe, const fs::path& db,
                         const fs::path& fixture, const std::vector<TUser>& users) {
    Run(Quote(serverExe) + " --db " + Quote(db.string()) + " --load " + Quote(fixture.string()) +
        " --exit 2>/dev/null");
    const std::string admin = Quote(adminExe) + " --db " + Quote(db.string());
    for (const TUser& u : users) {
        Run("printf '%s\\n' " + Quote(u.password) + " | " + admin + " user add " + Quote(u.name) + " >/dev/null");
        for (const auto& [right, scope] : u.grants)
            Run(admin + " grant " + Quote(u.name) + " " + right + " " + Quote(scope) + " >/dev/null");
    }
}

// Starts the server over `db` with authentication on, and TLS when `tls` is given.
inline void StartProtected(hlv::TEmbeddedServer& server, const std::string& serverExe, const fs::path& db,
                           const TTlsFiles* tls, const fs::path& log) {
    hlv::TEmbeddedServerOptions o;
    o.serverPath = serverExe;
    o.arguments = {"--db", db.string(), "--auth", "password"};
    if (tls) o.arguments.insert(o.arguments.end(), {"--tls-cert", tls->certificate.string(), "--tls-key", tls->key.string()});
    o.logFile = log.string();
    server.Start(o);
}

}  // namespace test_server
