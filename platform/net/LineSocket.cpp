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

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cctype>
#include <memory>

namespace hlv {

struct TLineSocket::Tls {
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    ~Tls() {
        if (ssl) SSL_free(ssl);
        if (ctx) SSL_CTX_free(ctx);
    }
};

namespace {

std::string OpenSslText() {
    unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (e == 0) return "erro desconhecido";
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    return buf;
}

bool IsIpAddress(const std::string& host) {
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

std::string Hex(const unsigned char* p, unsigned n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        out.push_back(digits[p[i] >> 4]);
        out.push_back(digits[p[i] & 15]);
    }
    return out;
}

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

TLineSocket::TLineSocket() = default;

TLineSocket::~TLineSocket() { Close(); }

void TLineSocket::Connect(const std::string& host, int port, Clock::time_point deadline, const TTlsSettings& tls) {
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
            if (tls.enabled) {
                try {
                    StartTls(host, deadline, tls);
                } catch (...) {
                    Close();
                    throw;
                }
            }
            return;
        }
        if (timedOut) break;
    }
    if (timedOut) throw TSocketError("tempo esgotado ao conectar");
    throw TSocketError("não foi possível conectar (" + ErrnoText(err) + ")");
}

// The handshake, then the server's certificate against the pin or the
// trusted authorities and the host name.
void TLineSocket::StartTls(const std::string& host, Clock::time_point deadline, const TTlsSettings& settings) {
    auto tls = std::make_unique<Tls>();
    std::string pin;
    if (!settings.pinSha256.empty()) {
        pin = NormalizePin(settings.pinSha256);
        if (pin.empty()) throw TTlsCheckError("a impressão digital configurada não é um SHA-256 (64 dígitos hexadecimais)");
    }
    ERR_clear_error();
    tls->ctx = SSL_CTX_new(TLS_client_method());
    if (!tls->ctx) throw TSocketError("falha ao preparar o TLS (" + OpenSslText() + ")");
    SSL_CTX_set_min_proto_version(tls->ctx, TLS1_2_VERSION);
    if (pin.empty()) {
        int ok = settings.caFile.empty() ? SSL_CTX_set_default_verify_paths(tls->ctx)
                                         : SSL_CTX_load_verify_locations(tls->ctx, settings.caFile.c_str(), nullptr);
        if (ok != 1)
            throw TTlsCheckError("não foi possível ler as autoridades certificadoras " +
                               (settings.caFile.empty() ? std::string("do sistema") : settings.caFile) + " (" +
                               OpenSslText() + ")");
        SSL_CTX_set_verify(tls->ctx, SSL_VERIFY_PEER, nullptr);
    } else {
        SSL_CTX_set_verify(tls->ctx, SSL_VERIFY_NONE, nullptr);  // the pin decides, below
    }
    tls->ssl = SSL_new(tls->ctx);
    if (!tls->ssl || SSL_set_fd(tls->ssl, fd_) != 1) throw TSocketError("falha ao preparar o TLS (" + OpenSslText() + ")");
    SSL_set_mode(tls->ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (pin.empty()) {
        X509_VERIFY_PARAM* param = SSL_get0_param(tls->ssl);
        if (IsIpAddress(host)) X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
        else X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
    }
    if (!IsIpAddress(host)) SSL_set_tlsext_host_name(tls->ssl, host.c_str());
    for (;;) {
        int r = SSL_connect(tls->ssl);
        if (r == 1) break;
        int err = SSL_get_error(tls->ssl, r);
        if (err == SSL_ERROR_WANT_READ) Wait(POLLIN, deadline, "no início da conexão segura (TLS)");
        else if (err == SSL_ERROR_WANT_WRITE) Wait(POLLOUT, deadline, "no início da conexão segura (TLS)");
        else {
            long verify = SSL_get_verify_result(tls->ssl);
            if (verify != X509_V_OK)
                throw TTlsCheckError(std::string("o certificado do servidor não é confiável (") +
                                   X509_verify_cert_error_string(verify) + ")");
            throw TTlsCheckError("falha no início da conexão segura (TLS): " + OpenSslText());
        }
    }
    if (!pin.empty()) {
        X509* cert = SSL_get1_peer_certificate(tls->ssl);
        if (!cert) throw TTlsCheckError("o servidor não apresentou certificado");
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned n = 0;
        int ok = X509_digest(cert, EVP_sha256(), md, &n);
        X509_free(cert);
        if (ok != 1) throw TSocketError("falha ao calcular a impressão digital do certificado do servidor");
        if (Hex(md, n) != pin)
            throw TTlsCheckError("o certificado do servidor não é o esperado (impressão digital SHA-256 " + Hex(md, n) +
                               ")");
    }
    tls_ = std::move(tls);
}

void TLineSocket::Close() {
    if (tls_ && tls_->ssl && fd_ >= 0) SSL_shutdown(tls_->ssl);  // best effort: one close_notify, no wait
    tls_.reset();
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
        if (tls_) {
            int n = SSL_write(tls_->ssl, out.data() + sent, static_cast<int>(std::min<std::size_t>(out.size() - sent, 1 << 30)));
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            int err = SSL_get_error(tls_->ssl, n);
            if (err == SSL_ERROR_WANT_WRITE) Wait(POLLOUT, deadline, "ao enviar a requisição");
            else if (err == SSL_ERROR_WANT_READ) Wait(POLLIN, deadline, "ao enviar a requisição");
            else throw TSocketError("falha ao enviar a requisição (TLS: " + OpenSslText() + ")");
            continue;
        }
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

long TLineSocket::Receive(char* buf, std::size_t size, short& want) {
    if (tls_) {
        ERR_clear_error();
        int n = SSL_read(tls_->ssl, buf, static_cast<int>(size));
        if (n > 0) return n;
        int err = SSL_get_error(tls_->ssl, n);
        if (err == SSL_ERROR_WANT_READ) return want = POLLIN, -1;
        if (err == SSL_ERROR_WANT_WRITE) return want = POLLOUT, -1;
        if (err == SSL_ERROR_ZERO_RETURN) return 0;
        // A server that closes without TLS's closing alert: a close all the
        // same (a cut line is still caught as an unfinished answer).
        if (err == SSL_ERROR_SYSCALL && (errno == 0 || errno == ECONNRESET)) return 0;
        if (err == SSL_ERROR_SSL && ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
            ERR_clear_error();
            return 0;
        }
        throw TSocketError("falha ao receber a resposta (TLS: " + OpenSslText() + ")");
    }
    for (;;) {
        ssize_t n = ::recv(fd_, buf, size, 0);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return want = POLLIN, -1;
        throw TSocketError("falha ao receber a resposta (" + ErrnoText(errno) + ")");
    }
}

std::string TLineSocket::ReadLine(Clock::time_point deadline, std::size_t maxBytes) {
    if (fd_ < 0) throw TSocketError("a conexão não está aberta");
    char chunk[64 * 1024];
    // Right after a request its answer is seldom there yet: wait for the
    // socket first instead of a read that finds nothing. After a read that
    // filled the chunk (more is likely there), or a wait, read at once; and
    // bytes the TLS session holds already are not the socket's to report.
    bool readNow = false;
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

        if (!readNow && !(tls_ && SSL_has_pending(tls_->ssl) == 1)) Wait(POLLIN, deadline, "aguardando a resposta");
        short want = POLLIN;
        long n = Receive(chunk, sizeof chunk, want);
        if (n > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(n));
            readNow = static_cast<std::size_t>(n) == sizeof chunk;
            continue;
        }
        if (n == 0)
            throw TSocketError(buffer_.empty() ? "o servidor fechou a conexão"
                                               : "o servidor fechou a conexão no meio da resposta");
        Wait(want, deadline, "aguardando a resposta");
        readNow = true;
    }
    throw TSocketError("resposta maior que o limite de " + std::to_string(maxBytes) + " bytes");
}

}  // namespace hlv
