// TLS between the client connection (TNetConnection) and the server: the
// handshake with a good certificate, and every way a certificate is refused
// (unknown authority, another host, a wrong pin), the server refusing a
// client that does not speak TLS, and a wrong certificate or key at start.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "ServerTestSupport.h"
#include "tests/support/LoopbackLines.h"
#include "platform/net/NetConnection.h"
#include "server/base/Log.h"
#include "server/net/TcpServer.h"
#include "server/rpc/ReceitaBrutaModule.h"
#include "server/rpc/RpcSession.h"
#include "tests/support/TestCertificates.h"

namespace hlv::server {
namespace {

namespace fs = std::filesystem;

class ServerTls : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("hlv-tls-test-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        test_certs::MakeAuthority(dir / "ca", "HLV Test CA");
        test_certs::MakeAuthority(dir / "other-ca", "Some Other CA");
        test_certs::MakeServer(dir / "server", dir / "ca", "IP:127.0.0.1,DNS:localhost");
        test_certs::MakeServer(dir / "elsewhere", dir / "ca", "DNS:elsewhere.example");
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    void SetUp() override {
        SetLogSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex);
            log.push_back(line);
        });
        provider = std::make_unique<SqliteStoreProvider>(SqliteOptions{(dir / (Name() + ".db")).string()});
        auto s = provider->OpenSession();
        s->Transaction(TxKind::Write, [&] { test::SeedRegisters(*s); });
    }
    void TearDown() override {
        server.reset();
        SetLogSink({});
    }
    static std::string Name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

    void StartServer(const std::string& certDir = "server") {
        ServerConfig config;
        config.address = "127.0.0.1";
        config.port = 0;
        config.workers = 2;
        config.tlsCertFile = (dir / certDir / "server.pem").string();
        config.tlsKeyFile = (dir / certDir / "server.key").string();
        server = std::make_unique<TcpServer>(
            config, [this] { return std::make_unique<RpcSession>(modules, provider->OpenSession()); });
        server->Start();
    }

    // Connects as the screen does and reads the companies; the error's text on failure.
    std::string Call(const TTlsSettings& tls, const std::string& host = "127.0.0.1") {
        TNetConnection c;
        c.SetHost(host);
        c.SetPort(server->Port());
        c.SetServerName(kReceitaBrutaModule);
        c.SetTls(tls);
        try {
            TServerAnswer a = c.AppServer().Call("GetEmpresa", {TParam("T")});
            return a.ok && a.data && a.data->rows.size() == 2 ? "ok" : "wrong answer";
        } catch (const ENetError& e) {
            return e.what();
        }
    }

    bool Logged(const std::string& part) {
        std::lock_guard<std::mutex> lock(logMutex);
        for (const auto& l : log)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    static fs::path dir;
    std::vector<RemoteModule> modules{MakeReceitaBrutaModule()};
    std::unique_ptr<SqliteStoreProvider> provider;
    std::unique_ptr<TcpServer> server;
    std::mutex logMutex;
    std::vector<std::string> log;
};

fs::path ServerTls::dir;

TTlsSettings WithCa(const fs::path& ca) { return TTlsSettings{true, ca.string(), {}}; }
TTlsSettings WithPin(const std::string& pin) { return TTlsSettings{true, {}, pin}; }

TEST_F(ServerTls, AClientThatTrustsTheServersAuthorityIsServed) {
    StartServer();
    EXPECT_EQ(Call(WithCa(dir / "ca" / "ca.pem")), "ok");
    EXPECT_EQ(Call(WithCa(dir / "ca" / "ca.pem"), "localhost"), "ok");
}

TEST_F(ServerTls, APinnedFingerprintIsEnoughWhoeverSignedTheCertificate) {
    StartServer();
    std::string pin = test_certs::Fingerprint(dir / "server" / "server.pem");
    EXPECT_EQ(Call(WithPin(pin)), "ok");
    // Written with colons and capitals, as openssl prints it.
    std::string colons;
    for (std::size_t i = 0; i < pin.size(); i += 2) colons += (i ? ":" : "") + pin.substr(i, 2);
    for (auto& ch : colons) ch = static_cast<char>(std::toupper(ch));
    EXPECT_EQ(Call(WithPin(colons)), "ok");
}

TEST_F(ServerTls, ACertificateTheClientCannotTrustIsRefused) {
    StartServer();
    std::string wrongPin = test_certs::Fingerprint(dir / "other-ca" / "ca.pem");
    struct Case {
        const char* what;
        TTlsSettings tls;
        std::string host;
        const char* expected;
    } cases[] = {
        {"signed by an authority the client does not trust", WithCa(dir / "other-ca" / "ca.pem"), "127.0.0.1",
         "não é confiável"},
        {"the system's authorities only", TTlsSettings{true, {}, {}}, "127.0.0.1", "não é confiável"},
        {"another certificate pinned", WithPin(wrongPin), "127.0.0.1", "não é o esperado"},
        {"a pin that is no fingerprint", WithPin("12:34"), "127.0.0.1", "não é um SHA-256"},
        {"an authority file that does not exist", WithCa(dir / "absent.pem"), "127.0.0.1",
         "não foi possível ler as autoridades"},
    };
    for (const Case& c : cases) {
        std::string error = Call(c.tls, c.host);
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find("A conexão segura com o servidor de aplicação em 127.0.0.1:"), std::string::npos)
            << c.what << ": " << error;
    }
    // The server goes on serving a client that trusts it.
    EXPECT_EQ(Call(WithCa(dir / "ca" / "ca.pem")), "ok");
}

TEST_F(ServerTls, ACertificateForAnotherHostIsRefused) {
    StartServer("elsewhere");
    std::string error = Call(WithCa(dir / "ca" / "ca.pem"));
    EXPECT_NE(error.find("não é confiável"), std::string::npos) << error;
}

TEST_F(ServerTls, AClientInTheClearGetsNothingAndTheServerGoesOn) {
    StartServer();
    {
        hlv::test::LineConnection plain(server->Port());
        plain.SendLine(R"({"jsonrpc":"2.0","id":1,"method":"system.listModules","params":[]})");
        auto line = plain.ReadLine(std::chrono::milliseconds(5000));
        EXPECT_FALSE(line && line->find("HLV30512") != std::string::npos) << *line;
        EXPECT_TRUE(plain.ClosedByPeer());
    }
    EXPECT_TRUE(Logged("TLS handshake failed"));
    EXPECT_EQ(Call(WithCa(dir / "ca" / "ca.pem")), "ok");
}

TEST_F(ServerTls, ATlsClientOfAServerInTheClearFails) {
    ServerConfig config;
    config.address = "127.0.0.1";
    config.port = 0;
    server = std::make_unique<TcpServer>(
        config, [this] { return std::make_unique<RpcSession>(modules, provider->OpenSession()); });
    server->Start();
    std::string error = Call(WithCa(dir / "ca" / "ca.pem"));
    EXPECT_NE(error.find("A conexão segura com o servidor de aplicação em 127.0.0.1:"), std::string::npos) << error;
    EXPECT_NE(error.find("falha no início da conexão segura"), std::string::npos) << error;
    EXPECT_EQ(Call(TTlsSettings{}), "ok");
}

TEST_F(ServerTls, StartFailsOnAMissingOrMismatchedCertificateOrKey) {
    struct Case {
        fs::path cert, key;
        const char* expected;
    } cases[] = {
        {dir / "absent.pem", dir / "server" / "server.key", "não foi possível ler o certificado TLS"},
        {dir / "server" / "server.pem", dir / "absent.key", "não foi possível ler a chave TLS"},
        {dir / "server" / "server.pem", dir / "elsewhere" / "server.key", "não pertence ao certificado"},
    };
    for (const Case& c : cases) {
        ServerConfig config;
        config.address = "127.0.0.1";
        config.port = 0;
        config.tlsCertFile = c.cert.string();
        config.tlsKeyFile = c.key.string();
        TcpServer s(config, [this] { return std::make_unique<RpcSession>(modules, provider->OpenSession()); });
        try {
            s.Start();
            ADD_FAILURE() << "started with " << c.cert << " and " << c.key;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace hlv::server
