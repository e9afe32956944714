#include "tests/support/LoopbackLines.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace hlv::test {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    // Address and port are stored in network byte order; the port is narrowed to 16 bits, so
    // callers must pass 0 to 65535.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

// A listening or bound socket's port.
int BoundPort(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) throw std::runtime_error("getsockname");
    return ntohs(addr.sin_port);
}

// A fresh socket bound to 127.0.0.1 on a port the system picks.
int BoundSocket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    sockaddr_in addr = Loopback(0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw std::runtime_error("bind");
    }
    return fd;
}

// The time left until deadline, rounded up to whole milliseconds.
milliseconds Left(Clock::time_point deadline) {
    // Rounding up turns 0.4 ms left into 1 ms, not 0, which ReadLine would take as time run out.
    // Past the deadline the result is zero or negative.
    return std::chrono::ceil<milliseconds>(deadline - Clock::now());
}

}  // namespace

LineConnection::LineConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket");
    sockaddr_in addr = Loopback(port);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd_);
        // The destructor does not run when a constructor throws, so the socket is closed by hand.
        fd_ = -1;
        throw std::runtime_error("connect to 127.0.0.1:" + std::to_string(port));
    }
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

LineConnection LineConnection::Adopt(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The tag selects the private constructor; a bare int would be taken as a port to connect to.
    return LineConnection(Adopted{}, fd);
}

LineConnection::~LineConnection() { Close(); }

// The source is left with no descriptor and marked closed, so its destructor closes nothing. The
// timeout moves along because it describes the socket's own option.
LineConnection::LineConnection(LineConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      closed_(std::exchange(other.closed_, true)),
      receiveTimeout_(other.receiveTimeout_) {}

LineConnection& LineConnection::operator=(LineConnection&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        buffer_ = std::move(other.buffer_);
        closed_ = std::exchange(other.closed_, true);
        receiveTimeout_ = other.receiveTimeout_;
    }
    return *this;
}

void LineConnection::SendRaw(std::string_view bytes) {
    std::size_t off = 0;
    while (off < bytes.size()) {
        // send may take part of the bytes, so off marks where the next one starts. MSG_NOSIGNAL
        // makes a vanished peer an error here instead of a SIGPIPE that would kill the process.
        const ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("send: the peer is gone");
        off += static_cast<std::size_t>(n);
    }
}

void LineConnection::SendLine(std::string_view line) {
    std::string bytes(line);
    bytes += '\n';
    SendRaw(bytes);
}

void LineConnection::ShutdownWrite() { ::shutdown(fd_, SHUT_WR); }

// May be called repeatedly. The buffer is kept, so whole lines already received can still be read.
void LineConnection::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    closed_ = true;
}

// The receive timeout is a socket option, so that a read is one recv (what
// the benchmarks' round trips measure), set again only when it changes.
void LineConnection::WaitAtMost(milliseconds wait) {
    if (wait == receiveTimeout_) return;
    timeval tv{};
    // 1500 ms becomes 1 s and 500000 µs.
    tv.tv_sec = static_cast<time_t>(wait.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000);
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    receiveTimeout_ = wait;
}

std::optional<std::string> LineConnection::ReadLine(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    milliseconds wait = timeout;  // the whole timeout for the first read, what is left after
    for (;;) {
        // The buffer is searched before any check of time or state, so a line already received is
        // returned even after a close.
        const auto nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return line;
        }
        // This also keeps 0 away from SO_RCVTIMEO, where it means waiting without limit.
        if (closed_ || fd_ < 0 || wait.count() <= 0) return std::nullopt;
        WaitAtMost(wait);
        char chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0) {
            // If "ab" and then "c\nde" arrive, the call returns "abc" and "de" waits for the next
            // one.
            buffer_.append(chunk, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return std::nullopt;  // nothing more within the time
        } else {
            // The next pass then returns nullopt; a last piece without its newline is never handed
            // out.
            closed_ = true;  // closed, or reset
        }
        wait = Left(deadline);
    }
}

std::string LineConnection::RoundTrip(std::string_view line, milliseconds timeout) {
    if (!line.empty() && line.back() == '\n')
        SendRaw(line);
    else
        SendLine(line);
    auto answer = ReadLine(timeout);
    if (!answer) throw std::runtime_error(closed_ ? "the peer closed the connection" : "no answer in time");
    return *answer;
}

bool LineConnection::ClosedByPeer(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // Each ReadLine may return early with a line, so the loop repeats with the time that remains.
    for (milliseconds left = timeout; !closed_ && left.count() > 0; left = Left(deadline)) ReadLine(left);
    return closed_;
}

LoopbackListener::LoopbackListener(int backlog) : fd_(BoundSocket()) {
    if (::listen(fd_, backlog) != 0) {
        ::close(fd_);
        throw std::runtime_error("listen");
    }
    port_ = BoundPort(fd_);
}

LoopbackListener::~LoopbackListener() { ::close(fd_); }

std::optional<LineConnection> LoopbackListener::Accept(milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    // A timeout gives 0 and an error gives -1; both count as no connection.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return LineConnection::Adopt(fd);
}

int UnusedLoopbackPort() {
    const int fd = BoundSocket();
    const int port = BoundPort(fd);
    ::close(fd);
    return port;
}

}  // namespace hlv::test
