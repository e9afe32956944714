#pragma once
// A small TCP server for the connection tests: listens on 127.0.0.1 on an
// ephemeral port and runs a script on each accepted connection, one after
// the other, on its own thread.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace hlv::test {

// One accepted connection as the server script sees it.
class TestConn {
public:
    TestConn(int fd, const std::atomic<bool>& stop) : fd_(fd), stop_(stop) {}
    ~TestConn() { Close(); }

    // The next line without "\n"; nullopt once the client closed or the
    // server is stopping.
    std::optional<std::string> ReadLine() {
        for (;;) {
            if (fd_ < 0) return std::nullopt;
            auto nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            if (!WaitReadable()) return std::nullopt;
            char chunk[4096];
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    void Write(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;  // the client went away: nothing more to say
            sent += static_cast<std::size_t>(n);
        }
    }
    void WriteLine(const nlohmann::json& j) { Write(j.dump() + "\n"); }
    // Reads and drops everything until the client closes (a server that never answers).
    void WaitForClose() {
        while (ReadLine()) {
        }
    }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    bool WaitReadable() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            int n = ::poll(&p, 1, 20);
            if (n > 0) return true;
            if (n < 0 && errno != EINTR) return false;
        }
        return false;
    }

    int fd_;
    const std::atomic<bool>& stop_;
    std::string buffer_;
};

class TestServer {
public:
    // script(connection, 0-based index of the connection)
    using Script = std::function<void(TestConn&, int)>;

    explicit TestServer(Script script) : script_(std::move(script)) {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listenFd_ < 0) throw std::runtime_error("socket");
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 8) != 0)
            throw std::runtime_error("bind/listen");
        socklen_t len = sizeof addr;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~TestServer() {
        stop_ = true;
        thread_.join();
        ::close(listenFd_);
    }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int Port() const { return port_; }
    int Connections() const { return accepted_; }

private:
    void Run() {
        while (!stop_) {
            pollfd p{listenFd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            TestConn conn(fd, stop_);
            script_(conn, accepted_++);
        }
    }

    Script script_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens: bound, then released.
inline int ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Handles JSON-RPC requests one line at a time until the client closes.
// answer(request) returns the whole response object, or null to stay silent
// (and then waits for the client to go away).
inline void ServeJsonRpc(TestConn& conn, const std::function<nlohmann::json(const nlohmann::json&)>& answer) {
    while (auto line = conn.ReadLine()) {
        nlohmann::json response = answer(nlohmann::json::parse(*line));
        if (response.is_null()) {
            conn.WaitForClose();
            return;
        }
        conn.WriteLine(response);
    }
}

inline nlohmann::json ResultFor(const nlohmann::json& request, nlohmann::json result) {
    return {{"jsonrpc", "2.0"}, {"id", request["id"]}, {"result", std::move(result)}};
}

inline nlohmann::json ModuleList(const nlohmann::json& request, std::vector<std::string> modules) {
    return ResultFor(request, modules);
}

}  // namespace hlv::test
