#pragma once
// A line-per-message client and a fixed-answer server on the loopback, for the
// benchmarks' raw round trips: the floor under any request/answer protocol
// that moves the same bytes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace hlv::bench {

class TLineClient {
public:
    explicit TLineClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("connect");
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~TLineClient() { ::close(fd_); }
    TLineClient(const TLineClient&) = delete;
    TLineClient& operator=(const TLineClient&) = delete;

    // Sends one line (its newline added when missing) and reads one line back.
    std::string RoundTrip(const std::string& line) {
        if (!line.empty() && line.back() == '\n') Write(line);
        else Write(line + "\n");
        return ReadLine();
    }
    void Write(const std::string& bytes) {
        for (std::size_t off = 0; off < bytes.size();) {
            ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0) throw std::runtime_error("send");
            off += static_cast<std::size_t>(n);
        }
    }
    std::string ReadLine() {
        for (;;) {
            auto nl = buf_.find('\n');
            if (nl != std::string::npos) {
                std::string l = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return l;
            }
            char chunk[65536];
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) throw std::runtime_error("connection closed");
            buf_.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    int fd_ = -1;
    std::string buf_;
};

// Accepts `connections` connections, each served by a thread of its own (a
// multi-threaded echo server: the machine's own limit for a load of many
// clients), and answers each connection's lines in turn with the given lines
// (cycling through them), without reading what they ask.
class TRawLineServer {
public:
    explicit TRawLineServer(std::vector<std::string> answers, int connections = 1) : answers_(std::move(answers)) {
        for (auto& a : answers_) a += "\n";
        lfd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(lfd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(lfd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(lfd_, 128);
        socklen_t len = sizeof a;
        ::getsockname(lfd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this, connections] {
            std::vector<std::thread> served;
            for (int i = 0; i < connections; ++i) {
                int fd = ::accept(lfd_, nullptr, nullptr);
                if (fd < 0) break;
                served.emplace_back([this, fd] { Serve(fd); });
            }
            for (auto& t : served) t.join();
        });
    }
    ~TRawLineServer() {
        thread_.join();
        ::close(lfd_);
    }
    TRawLineServer(const TRawLineServer&) = delete;
    TRawLineServer& operator=(const TRawLineServer&) = delete;

    int Port() const { return port_; }

private:
    void Serve(int fd) {
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::string buf;
        std::size_t next = 0;  // this connection's own turn in the answers
        char chunk[65536];
        for (;;) {
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            buf.append(chunk, static_cast<std::size_t>(n));
            std::size_t nl;
            while ((nl = buf.find('\n')) != std::string::npos) {
                buf.erase(0, nl + 1);
                const std::string& answer = answers_[next++ % answers_.size()];
                ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
        }
        ::close(fd);
    }

    std::vector<std::string> answers_;
    int lfd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace hlv::bench
