// How the server's connections move bytes, with a scripted session instead
// of the module (so the calls cost nothing and do what the test says): a
// line split over many packets, lines queued behind a call that runs on a
// long-call worker, an answer the client takes only later, a client that
// goes away while its call runs, and TLS records that reach the server in
// one packet, with the end of the handshake or after it.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackLines.h"
#include "tests/support/TestCertificates.h"
#include "server/base/Log.h"
#include "server/net/TcpServer.h"

namespace hlv::server {
namespace {

namespace fs = std::filesystem;
using hlv::test::LineConnection;

// What the scripted session was asked and when a call is let go.
struct Script {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> handled;
    bool holdLong = false;  // long calls wait until released
    bool released = false;
    int longEntered = 0;

    void Release() {
        {
            std::lock_guard<std::mutex> lock(m);
            released = true;
        }
        cv.notify_all();
    }
    void WaitHandled(std::size_t n) {
        std::unique_lock<std::mutex> lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return handled.size() >= n; }))
            throw std::runtime_error("the session was not called");
    }
    void WaitLongEntered(int n) {
        std::unique_lock<std::mutex> lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return longEntered >= n; }))
            throw std::runtime_error("the long call did not start");
    }
};

// Answers each line with itself; "long ..." runs on a long-call worker,
// "big N" (or "long big N") is answered with N bytes.
class ScriptedSession : public IRequestSession {
public:
    explicit ScriptedSession(Script& s) : s_(s) {}
    std::optional<std::string> Handle(std::string_view line, rpc::CallContext&) override {
        std::string text(line);
        {
            std::unique_lock<std::mutex> lock(s_.m);
            if (text.rfind("long", 0) == 0) {
                ++s_.longEntered;
                s_.cv.notify_all();
                if (s_.holdLong) s_.cv.wait(lock, [&] { return s_.released; });
            }
            s_.handled.push_back(text);
            s_.cv.notify_all();
        }
        if (auto big = text.find("big "); big != std::string::npos)
            return std::string(std::stoul(text.substr(big + 4)), 'x');
        return text;
    }
    LinePlace PlaceOf(std::string_view line) const override {
        return line.rfind("long", 0) == 0 ? LinePlace::LongCall : LinePlace::Loop;
    }

private:
    Script& s_;
};

class ConnectionIo : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex);
            log.push_back(line);
        });
    }
    void TearDown() override {
        server.reset();
        SetLogSink({});
    }
    // One event loop: every connection shares it.
    void StartServer(ServerConfig config = {}) {
        config.address = "127.0.0.1";
        config.port = 0;
        config.workers = 1;
        server = std::make_unique<TcpServer>(config, [this] { return std::make_unique<ScriptedSession>(script); });
        server->Start();
    }
    int Port() const { return server->Port(); }
    // The log line that has both parts, waiting for it a while; empty when none came.
    std::string LogLineWith(const std::string& part, const std::string& other) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            {
                std::lock_guard<std::mutex> lock(logMutex);
                for (const auto& l : log)
                    if (l.find(part) != std::string::npos && l.find(other) != std::string::npos) return l;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < until);
        return {};
    }

    Script script;
    std::unique_ptr<TcpServer> server;
    std::mutex logMutex;
    std::vector<std::string> log;
};

TEST_F(ConnectionIo, LinesSplitOverManyPacketsAreAnsweredWholeAndInOrder) {
    StartServer();
    const std::vector<std::string> lines = {"alpha", "long beta", "gamma\r", "delta"};
    std::string stream;
    for (const auto& l : lines) stream += l + "\n";
    for (std::size_t piece : {1u, 3u, 7u, 64u}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
        LineConnection c(Port());
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            c.SendRaw(std::string_view(stream).substr(at, piece));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // each its own packet
        }
        for (const char* want : {"alpha", "long beta", "gamma", "delta"}) EXPECT_EQ(c.ReadLine(), want);
    }
}

TEST_F(ConnectionIo, LinesSentWhileALongCallRunsAreAnsweredAfterItInOrder) {
    script.holdLong = true;
    StartServer();
    LineConnection c(Port());
    LineConnection other(Port());  // on the same loop
    c.SendLine("long one");
    script.WaitLongEntered(1);
    // Sent while the call runs elsewhere: the loop must neither read them as
    // a second call in flight nor lose them.
    c.SendRaw("two\nlong three\nfour\n");
    for (const char* line : {"a", "b", "c"}) EXPECT_EQ(other.RoundTrip(line), line);
    {
        std::lock_guard<std::mutex> lock(script.m);
        EXPECT_EQ(script.handled, (std::vector<std::string>{"a", "b", "c"}));
    }
    script.Release();
    for (const char* want : {"long one", "two", "long three", "four"}) EXPECT_EQ(c.ReadLine(), want);
    EXPECT_EQ(c.RoundTrip("five"), "five");
}

TEST_F(ConnectionIo, AnAnswerTheClientTakesLaterHoldsNoOtherConnectionOfItsLoop) {
    StartServer();
    const std::size_t size = 24u << 20;  // more than the socket buffers hold
    // Sent by the loop, or begun by the long-call worker and finished by the loop.
    for (const char* call : {"big ", "long big "}) {
        SCOPED_TRACE(call);
        std::size_t before;
        {
            std::lock_guard<std::mutex> lock(script.m);
            before = script.handled.size();
        }
        LineConnection slow(Port());
        LineConnection other(Port());
        slow.SendRaw(call + std::to_string(size) + "\nafter\n");
        script.WaitHandled(before + 1);
        // The loop is now writing the big answer as the client takes it.
        for (const char* line : {"a", "b", "c"}) EXPECT_EQ(other.RoundTrip(line), line);
        auto big = slow.ReadLine();
        ASSERT_TRUE(big);
        EXPECT_EQ(big->size(), size);
        EXPECT_EQ(big->find_first_not_of('x'), std::string::npos);
        EXPECT_EQ(slow.ReadLine(), "after");
    }
}

// A client gone while its call runs on a long-call worker: the call is
// answered into the void, the connection closes, the loop goes on.
TEST_F(ConnectionIo, AClientGoneDuringALongCallIsClosedAfterIt) {
    struct Case {
        const char* name;
        bool reset;  // RST instead of FIN
    };
    for (const Case& k : {Case{"closed", false}, Case{"reset", true}}) {
        SCOPED_TRACE(k.name);
        script.holdLong = true;
        script.released = false;
        script.longEntered = 0;
        StartServer();
        {
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<std::uint16_t>(Port()));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
            const std::string line = "long call\n";
            ASSERT_EQ(::send(fd, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
            script.WaitLongEntered(1);
            if (k.reset) {
                linger now{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
            }
            ::close(fd);
        }
        LineConnection other(Port());
        EXPECT_EQ(other.RoundTrip("still served"), "still served");
        script.Release();
        std::string closed = LogLineWith("conn 1 ", "closed (");
        EXPECT_NE(closed.find("after 1 call(s)"), std::string::npos) << closed;
        EXPECT_EQ(other.RoundTrip("after it"), "after it");
        server.reset();
        std::lock_guard<std::mutex> lock(logMutex);
        log.clear();
    }
}

// ---------------------------------------------------------------- TLS

// A TLS client over a non-blocking socket whose writes gather in memory
// until Flush sends them in one packet: so several records (and the end of
// the handshake) reach the server together.
class GatheringTlsClient {
public:
    explicit GatheringTlsClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS)
            throw std::runtime_error("connect");
        Wait(POLLOUT);
        ctx_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_NONE, nullptr);
        ssl_ = SSL_new(ctx_);
        out_ = BIO_new(BIO_s_mem());
        SSL_set_bio(ssl_, BIO_new_socket(fd_, BIO_NOCLOSE), out_);
        SSL_set_connect_state(ssl_);
    }
    ~GatheringTlsClient() {
        SSL_free(ssl_);
        SSL_CTX_free(ctx_);
        ::close(fd_);
    }
    GatheringTlsClient(const GatheringTlsClient&) = delete;
    GatheringTlsClient& operator=(const GatheringTlsClient&) = delete;

    // Runs the handshake; its last flight stays gathered unless `flush`.
    void Handshake(bool flush) {
        for (;;) {
            int r = SSL_do_handshake(ssl_);
            if (r == 1) break;
            if (SSL_get_error(ssl_, r) != SSL_ERROR_WANT_READ) throw std::runtime_error("TLS handshake failed");
            Flush();
            Wait(POLLIN);
        }
        if (flush) Flush();
    }
    void Write(const std::string& line) {
        std::string text = line + "\n";
        if (SSL_write(ssl_, text.data(), static_cast<int>(text.size())) <= 0) throw std::runtime_error("SSL_write");
    }
    // Sends what was gathered, in one send.
    void Flush() {
        char* data = nullptr;
        long n = BIO_get_mem_data(out_, &data);
        std::string bytes(data, static_cast<std::size_t>(n));
        (void)BIO_reset(out_);
        std::size_t at = 0;
        while (at < bytes.size()) {
            ssize_t k = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (k > 0) at += static_cast<std::size_t>(k);
            else if (errno == EAGAIN) Wait(POLLOUT);
            else throw std::runtime_error("send");
        }
    }
    std::string ReadLine() {
        for (;;) {
            auto nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            char buf[4096];
            int r = SSL_read(ssl_, buf, sizeof buf);
            if (r > 0) {
                buffer_.append(buf, static_cast<std::size_t>(r));
                continue;
            }
            if (SSL_get_error(ssl_, r) != SSL_ERROR_WANT_READ) throw std::runtime_error("connection closed");
            Flush();  // what reading asked to write (none expected)
            Wait(POLLIN);
        }
    }

private:
    void Wait(short events) {
        pollfd p{fd_, events, 0};
        if (::poll(&p, 1, 10000) != 1) throw std::runtime_error("timed out");
    }

    int fd_ = -1;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    BIO* out_ = nullptr;  // owned by ssl_
    std::string buffer_;
};

class ConnectionIoTls : public ConnectionIo {
protected:
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("hlv-conn-io-tls-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        test_certs::MakeAuthority(dir / "ca", "HLV Test CA");
        test_certs::MakeServer(dir / "server", dir / "ca", "IP:127.0.0.1,DNS:localhost");
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }
    void StartTls() {
        ServerConfig config;  // one loop, as every test here
        config.tlsCertFile = (dir / "server" / "server.pem").string();
        config.tlsKeyFile = (dir / "server" / "server.key").string();
        StartServer(config);
    }
    static fs::path dir;
};

fs::path ConnectionIoTls::dir;

TEST_F(ConnectionIoTls, RecordsThatArriveTogetherAreAllAnsweredInOrder) {
    StartTls();
    struct Case {
        const char* name;
        bool withHandshakeEnd;  // the requests in the packet that ends the handshake
    };
    for (const Case& k : {Case{"after the handshake", false}, Case{"with the end of the handshake", true}}) {
        SCOPED_TRACE(k.name);
        GatheringTlsClient c(Port());
        c.Handshake(!k.withHandshakeEnd);
        // One record each, one packet for all: the server's first read takes
        // them all, and must not wait on the socket for the ones it holds.
        const std::vector<std::string> lines = {"one", "long two", "three", "four"};
        for (const auto& l : lines) c.Write(l);
        c.Flush();
        for (const auto& l : lines) EXPECT_EQ(c.ReadLine(), l);
        c.Write("five");
        c.Flush();
        EXPECT_EQ(c.ReadLine(), "five");
    }
}

TEST_F(ConnectionIoTls, AnAnswerLargerThanTheSocketBuffersGoesOutWhole) {
    StartTls();
    GatheringTlsClient c(Port());
    c.Handshake(true);
    const std::size_t size = 24u << 20;
    c.Write("big " + std::to_string(size));
    c.Write("after");
    c.Flush();
    std::string big = c.ReadLine();
    EXPECT_EQ(big.size(), size);
    EXPECT_EQ(big.find_first_not_of('x'), std::string::npos);
    EXPECT_EQ(c.ReadLine(), "after");
}

}  // namespace
}  // namespace hlv::server
