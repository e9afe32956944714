#include "platform/net/LineSocket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <memory>

namespace hlv {

namespace {

std::string ErrnoText(int err) { return std::string(std::strerror(err)); }

int RemainingMs(TLineSocket::Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TLineSocket::Clock::now()).count();
    if (left <= 0) return 0;
    if (left > 24 * 3600 * 1000) return 24 * 3600 * 1000;
    return static_cast<int>(left);
}

struct AddrInfoDeleter {
    void operator()(addrinfo* p) const { freeaddrinfo(p); }
};

// Non-blocking connect of one address; returns the socket or -1 with err set.
int TryConnect(const addrinfo* a, TLineSocket::Clock::time_point deadline, int& err, bool& timedOut) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            err = errno;
            ::close(fd);
            return -1;
        }
        pollfd p{fd, POLLOUT, 0};
        int n;
        do n = ::poll(&p, 1, RemainingMs(deadline));
        while (n < 0 && errno == EINTR);
        if (n == 0) {
            timedOut = true;
            ::close(fd);
            return -1;
        }
        int soErr = 0;
        socklen_t len = sizeof soErr;
        if (n < 0) soErr = errno;
        else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len) != 0) soErr = errno;
        if (soErr != 0) {
            err = soErr;
            ::close(fd);
            return -1;
        }
    }
    int one = 1;
    // Requests are small and answered one at a time: send them at once.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

}  // namespace

void TLineSocket::Connect(const std::string& host, int port, Clock::time_point deadline) {
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* raw = nullptr;
    const std::string service = std::to_string(port);
    int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &raw);
    if (rc != 0) throw TSocketError("endereço não encontrado (" + std::string(gai_strerror(rc)) + ")");
    std::unique_ptr<addrinfo, AddrInfoDeleter> list(raw);

    int err = 0;
    bool timedOut = false;
    for (const addrinfo* a = list.get(); a; a = a->ai_next) {
        int fd = TryConnect(a, deadline, err, timedOut);
        if (fd >= 0) {
            fd_ = fd;
            return;
        }
        if (timedOut) break;
    }
    if (timedOut) throw TSocketError("tempo esgotado ao conectar");
    throw TSocketError("não foi possível conectar (" + ErrnoText(err) + ")");
}

void TLineSocket::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
    scanned_ = 0;
}

bool TLineSocket::PeerGone() const {
    if (fd_ < 0) return true;
    pollfd p{fd_, POLLIN, 0};
    int n = ::poll(&p, 1, 0);
    if (n <= 0) return false;
    if (p.revents & (POLLERR | POLLNVAL)) return true;
    char c;
    ssize_t r = ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    if (r == 0) return true;  // orderly close by the peer
    if (r < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    return false;  // unread bytes: the link is alive
}

void TLineSocket::Wait(short events, Clock::time_point deadline, const char* what) {
    for (;;) {
        pollfd p{fd_, events, 0};
        int n = ::poll(&p, 1, RemainingMs(deadline));
        if (n > 0) return;  // ready, or an error the next send/recv reports
        if (n == 0) throw TSocketError(std::string("tempo esgotado ") + what);
        if (errno != EINTR) throw TSocketError("falha ao aguardar o socket (" + ErrnoText(errno) + ")");
    }
}

void TLineSocket::SendLine(const std::string& line, Clock::time_point deadline) {
    if (fd_ < 0) throw TSocketError("a conexão não está aberta");
    std::string out = line + "\n";
    std::size_t sent = 0;
    while (sent < out.size()) {
        ssize_t n = ::send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            Wait(POLLOUT, deadline, "ao enviar a requisição");
            continue;
        }
        throw TSocketError("falha ao enviar a requisição (" + ErrnoText(errno) + ")");
    }
}

std::string TLineSocket::ReadLine(Clock::time_point deadline, std::size_t maxBytes) {
    if (fd_ < 0) throw TSocketError("a conexão não está aberta");
    char chunk[64 * 1024];
    for (;;) {
        std::size_t nl = buffer_.find('\n', scanned_);
        if (nl != std::string::npos) {
            if (nl > maxBytes) break;
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            scanned_ = 0;
            return line;
        }
        scanned_ = buffer_.size();
        if (buffer_.size() > maxBytes) break;

        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0)
            throw TSocketError(buffer_.empty() ? "o servidor fechou a conexão"
                                               : "o servidor fechou a conexão no meio da resposta");
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            Wait(POLLIN, deadline, "aguardando a resposta");
            continue;
        }
        throw TSocketError("falha ao receber a resposta (" + ErrnoText(errno) + ")");
    }
    throw TSocketError("resposta maior que o limite de " + std::to_string(maxBytes) + " bytes");
}

}  // namespace hlv
