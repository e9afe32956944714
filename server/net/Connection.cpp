#include "server/net/Connection.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "server/base/Log.h"

namespace hlv::server {

namespace {

// Lines one connection runs before the loop's other connections get a turn.
constexpr int kLinesPerTurn = 8;
constexpr std::size_t kChunkBytes = 32 * 1024;

bool IsBlank(std::string_view s) { return s.find_first_not_of(" \t\r") == std::string_view::npos; }

// The TLS session reads and writes the socket through this BIO rather than
// OpenSSL's own socket BIO: a write to a client that has gone must raise no
// SIGPIPE (MSG_NOSIGNAL), whatever the program does with that signal.
int SocketOf(BIO* bio) { return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio))); }

int BioWrite(BIO* bio, const char* data, int len) {
    BIO_clear_retry_flags(bio);
    ssize_t n;
    do n = ::send(SocketOf(bio), data, static_cast<std::size_t>(len), MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_write(bio);
    return static_cast<int>(n);
}

int BioRead(BIO* bio, char* data, int len) {
    BIO_clear_retry_flags(bio);
    ssize_t n;
    do n = ::recv(SocketOf(bio), data, static_cast<std::size_t>(len), 0);
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_read(bio);
    return static_cast<int>(n);
}

long BioCtrl(BIO*, int cmd, long, void*) { return cmd == BIO_CTRL_FLUSH ? 1 : 0; }

int BioCreate(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* SocketBio() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "hlv socket");
        if (!m) return m;
        BIO_meth_set_write(m, BioWrite);
        BIO_meth_set_read(m, BioRead);
        BIO_meth_set_ctrl(m, BioCtrl);
        BIO_meth_set_create(m, BioCreate);
        return m;
    }();
    return method;
}

SSL* NewTlsSession(SSL_CTX* ctx, int fd) {
    BIO_METHOD* method = SocketBio();
    SSL* ssl = method ? SSL_new(ctx) : nullptr;
    if (!ssl) return nullptr;
    BIO* bio = BIO_new(method);
    if (!bio) {
        SSL_free(ssl);
        return nullptr;
    }
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
    SSL_set_bio(ssl, bio, bio);
    SSL_set_accept_state(ssl);
    // A record is read with the bytes after it in one recv; what is left in
    // the session's buffer is read before waiting on the socket again.
    SSL_set_read_ahead(ssl, 1);
    SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
#ifdef SSL_OP_IGNORE_UNEXPECTED_EOF
    // A client that closes without close_notify has closed: its last request
    // is answered as on a plain connection.
    SSL_set_options(ssl, SSL_OP_IGNORE_UNEXPECTED_EOF);
#endif
    return ssl;
}

// The reason of a failed TLS operation, for the log.
std::string TlsError(int err) {
    unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (e != 0) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        return buf;
    }
    if (err == SSL_ERROR_SYSCALL) return errno != 0 ? std::strerror(errno) : "connection closed";
    return "TLS error " + std::to_string(err);
}

}  // namespace

Connection::Connection(int fd, std::uint64_t id, std::string peer, ConnectionEnv& env)
    : fd_(fd), id_(id), env_(env), opened_(Clock::now()), chunk_(kChunkBytes) {
    ctx_.connection = id;
    ctx_.peer = std::move(peer);
    if (env_.tls) ssl_ = NewTlsSession(env_.tls, fd_);
    lastReceived_ = lineStarted_ = opened_;
}

Connection::~Connection() {
    if (ssl_) SSL_free(ssl_);
    if (fd_ >= 0) ::close(fd_);
}

void Connection::Start() { Handshake(); }

void Connection::Reject(const std::string& message) {
    LogLine("conn " + std::to_string(id_) + " " + ctx_.peer + ": refused: " + message);
    refusal_ = rpc::ErrorLine(rpc::kServerBusy, message);
    lingerReason_ = "refused: too many connections";
    Handshake();
}

void Connection::Handshake() {
    if (!env_.tls) {
        Begin();
        return;
    }
    if (!ssl_) {
        Close("TLS handshake failed: " + TlsError(SSL_ERROR_SSL));
        return;
    }
    handshaking_ = true;
    ERR_clear_error();
    int r = SSL_do_handshake(ssl_);
    if (r == 1) {
        handshaking_ = false;
        tlsWants_ = 0;
        // The client's first request may have come with the end of the handshake.
        tlsPending_ = SSL_has_pending(ssl_) == 1;
        if (stopping_) {
            Close("server stopping");
            return;
        }
        lastReceived_ = Clock::now();
        Begin();
        return;
    }
    int err = SSL_get_error(ssl_, r);
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
        tlsWants_ = err == SSL_ERROR_WANT_READ ? EPOLLIN : EPOLLOUT;
        UpdateInterest();
        return;
    }
    handshaking_ = false;
    Close("TLS handshake failed: " + TlsError(err));
}

void Connection::Begin() {
    if (refusal_) {
        lingering_ = true;
        if (Send(std::move(*refusal_), AfterWrite::Linger)) Linger();
    } else {
        Serve();
    }
}

void Connection::Shutdown() {
    stopping_ = true;
    if (!busy_ && !writing_) Close("server stopping");
}

void Connection::Sweep(Clock::time_point now) {
    if (closed_) return;
    const ServerConfig& c = env_.config;
    if (writing_) {
        // A client that stops reading would hold the connection (and a clean
        // stop, which lets answers finish) for ever.
        if (c.writeTimeout.count() > 0 && now - writeStarted_ > c.writeTimeout)
            Close("write timeout: the client does not read");
        return;
    }
    if (lingering_) {
        if (!busy_ && now >= lingerUntil_) Close(lingerReason_);
        return;
    }
    if (handshaking_) {
        // A refused client is given only the linger time to take its error line.
        if (refusal_ && now - lineStarted_ > c.lingerTime) Close(lingerReason_);
        else if (c.lineTimeout.count() > 0 && now - lineStarted_ > c.lineTimeout)
            Close("TLS handshake not completed in time");
        return;
    }
    if (!reading_) return;
    if (Unfinished() > 0 && c.lineTimeout.count() > 0 && now - lineStarted_ > c.lineTimeout) {
        std::string limit = std::to_string(c.lineTimeout.count());
        Refuse(rpc::kInvalidRequest, "Invalid Request: request line not completed within " + limit + " s",
               "request line too slow");
        return;
    }
    if (c.idleTimeout.count() > 0 && now - lastReceived_ > c.idleTimeout) Close("idle timeout");
}

void Connection::OnReady() {
    if (closed_) return;
    if (handshaking_) Handshake();
    else if (writing_) OnWritable();
    else if (reading_) OnReadable();
    // Otherwise a call runs elsewhere (or waits for its turn) and the client
    // sent more, or went away: that is looked at once the call is answered;
    // until then the socket is not watched, or the loop would be told again
    // and again.
    else UpdateInterest();
}

void Connection::UpdateInterest() {
    if (closed_) return;
    std::uint32_t want = 0;
    if (handshaking_) want = tlsWants_;
    else if (writing_) want = ssl_ && tlsWants_ ? tlsWants_ : EPOLLOUT;
    else if (reading_) want = ssl_ && tlsWants_ ? tlsWants_ : EPOLLIN;
    if (!env_.loop.Watch(fd_, id_, want, interest_)) Close(std::string("epoll: ") + std::strerror(errno));
}

// Runs the complete lines received, one at a time, until one must wait (its
// answer is being written, or it runs elsewhere); then reads more.
void Connection::Serve() {
    for (int turn = 0; !closed_ && !busy_; ++turn) {
        if (stopping_) {
            Close("server stopping");
            return;
        }
        if (turn == kLinesPerTurn) {
            // Let the loop's other connections have their turn first.
            busy_ = true;
            auto self = shared_from_this();
            env_.loop.Later([self] {
                self->busy_ = false;
                if (!self->closed_) self->Serve();
            });
            return;
        }
        std::string_view line;
        if (!NextLine(line)) break;
        LinePlace place = env_.session.PlaceOf(line);
        if (place != LinePlace::Loop) {
            RunLong(std::string(line), place);
            return;
        }
        std::optional<std::string> answer = Call(env_.session, line);
        ++calls_;
        if (answer && !Send(std::move(*answer), AfterWrite::Serve)) return;
    }
    if (closed_ || busy_) return;
    if (tooLong_) {
        std::string limit = std::to_string(env_.config.maxLineBytes);
        Refuse(rpc::kInvalidRequest, "Invalid Request: line longer than " + limit + " bytes",
               "request line too long");
        return;
    }
    if (eof_) {
        Close("client closed");
        return;
    }
    Read();
}
// The next complete, non-blank line (without its newline and a CR before it).
bool Connection::NextLine(std::string_view& line) {
    const std::size_t max = env_.config.maxLineBytes;
    while (!tooLong_) {
        std::size_t from = std::max(scanned_, pos_);
        const char* base = in_.data();
        const void* hit = from < in_.size() ? std::memchr(base + from, '\n', in_.size() - from) : nullptr;
        if (!hit) {
            scanned_ = in_.size();
            // A partial line already past the limit (a '\r' may still end it).
            if (Unfinished() > max + 1) tooLong_ = true;
            return false;
        }
        std::size_t nl = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
        std::size_t len = nl - pos_;
        if (len > 0 && in_[nl - 1] == '\r') --len;
        if (len > max) {
            tooLong_ = true;
            return false;
        }
        std::string_view found(base + pos_, len);
        pos_ = nl + 1;
        scanned_ = pos_;
        if (!IsBlank(found)) {
            line = found;
            return true;
        }
    }
    return false;
}

std::optional<std::string> Connection::Call(IRequestSession& session, std::string_view line) {
    try {
        return session.Handle(line, ctx_);
    } catch (const std::exception& e) {
        LogLine("conn " + std::to_string(id_) + ": internal error: " + e.what());
        return rpc::ErrorLine(rpc::kInternalError, "Internal error");
    }
}

void Connection::RunLong(std::string line, LinePlace place) {
    busy_ = true;
    auto self = shared_from_this();
    // On the worker: the answer goes out from there, then the loop goes on
    // with the connection (and sends what the socket did not take).
    auto back = [self](std::optional<std::string> answer) {
        std::size_t sent = answer ? self->SendFromWorker(*answer) : 0;
        self->env_.loop.Post([self, sent, answer = std::move(answer)]() mutable {
            self->OnLongAnswer(std::move(answer), sent);
        });
    };
    if (place == LinePlace::Write) {
        env_.longCalls.PostWrite(std::move(line), ctx_, std::move(back));
        return;
    }
    env_.longCalls.Post([self, back = std::move(back), line = std::move(line)](IRequestSession& session) {
        back(self->Call(session, line));
    });
}

// While a call runs on a worker the loop touches neither the socket nor its
// state (it is not read, written or closed before the call is answered), so
// the worker may write the answer itself: the client need not wait for the
// loop to wake first. Only plain TCP; the bytes the socket took.
std::size_t Connection::SendFromWorker(const std::string& answer) {
    if (ssl_) return 0;
    char newline = '\n';
    iovec parts[2] = {{const_cast<char*>(answer.data()), answer.size()}, {&newline, 1}};
    msghdr m{};
    m.msg_iov = parts;
    m.msg_iovlen = 2;
    ssize_t n;
    do n = ::sendmsg(fd_, &m, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    // A failure is the loop's to meet again and report.
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void Connection::OnLongAnswer(std::optional<std::string> answer, std::size_t sent) {
    ++calls_;
    busy_ = false;
    if (closed_) return;
    if (!answer || sent == answer->size() + 1 || Send(std::move(*answer), AfterWrite::Serve, sent)) Serve();
}

void Connection::ReleaseConsumed() {
    if (pos_ > 0) {
        in_.erase(0, pos_);
        scanned_ -= std::min(scanned_, pos_);
        pos_ = 0;
    }
    if (in_.capacity() > (1u << 20) && in_.size() < (1u << 16)) in_.shrink_to_fit();
    if (held_ > in_.size()) {
        env_.budget.Give(held_ - in_.size());
        held_ = in_.size();
    }
}

// Waits for the client's next bytes: no read is tried until the loop says
// the socket is readable.
void Connection::Read() {
    ReleaseConsumed();
    reading_ = true;
    UpdateInterest();
    if (tlsPending_) {
        // Bytes the TLS session read already are not the socket's any more:
        // the loop would not say they are there.
        auto self = shared_from_this();
        env_.loop.Later([self] {
            if (self->reading_ && !self->closed_) self->OnReadable();
        });
    }
}

Connection::Io Connection::ReadSome(std::size_t& n, std::string& error) {
    n = 0;
    if (ssl_) {
        tlsPending_ = false;
        ERR_clear_error();
        int r = SSL_read_ex(ssl_, chunk_.data(), chunk_.size(), &n);
        if (r == 1) {
            tlsWants_ = 0;
            tlsPending_ = SSL_has_pending(ssl_) == 1;
            return Io::Done;
        }
        n = 0;
        int err = SSL_get_error(ssl_, r);
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
            tlsWants_ = err == SSL_ERROR_WANT_READ ? EPOLLIN : EPOLLOUT;
            return Io::Wait;
        }
        if (err == SSL_ERROR_ZERO_RETURN || (err == SSL_ERROR_SYSCALL && ERR_peek_error() == 0 && errno == 0))
            return Io::Done;  // the end of the stream
        error = TlsError(err);
        return Io::Failed;
    }
    for (;;) {
        ssize_t got = ::recv(fd_, chunk_.data(), chunk_.size(), 0);
        if (got >= 0) {
            n = static_cast<std::size_t>(got);
            return Io::Done;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return Io::Wait;
        error = std::strerror(errno);
        return Io::Failed;
    }
}

void Connection::OnReadable() {
    reading_ = false;
    std::size_t n = 0;
    std::string error;
    switch (ReadSome(n, error)) {
    case Io::Wait:
        reading_ = true;
        UpdateInterest();
        return;
    case Io::Failed:
        Close(lingering_ ? lingerReason_ : "read error: " + error);
        return;
    case Io::Done:
        break;
    }
    if (n == 0) OnEof();
    else OnRead(n);
}

void Connection::OnEof() {
    if (lingering_) {
        Close(lingerReason_);
        return;
    }
    eof_ = true;
    // A last request without its newline is still a request.
    if (!IsBlank(std::string_view(in_).substr(pos_))) in_.push_back('\n');
    Serve();
}

void Connection::OnRead(std::size_t n) {
    if (lingering_) {
        // Refused: what the client still sends is dropped until the close.
        if (!writing_) Read();
        return;
    }
    Clock::time_point now = Clock::now();
    lastReceived_ = now;
    if (Unfinished() == 0) lineStarted_ = now;
    if (!env_.budget.Take(n)) {
        Refuse(rpc::kServerBusy, "Server busy: too much unfinished request data; try again",
               "unfinished request data over the server's limit");
        return;
    }
    held_ += n;
    in_.append(chunk_.data(), n);
    Serve();
}

Connection::Io Connection::WriteSome(std::string& error) {
    while (sent_ < out_.size()) {
        const char* from = out_.data() + sent_;
        const std::size_t left = out_.size() - sent_;
        if (ssl_) {
            ERR_clear_error();
            std::size_t put = 0;
            int r = SSL_write_ex(ssl_, from, left, &put);
            if (r == 1) {
                tlsWants_ = 0;
                sent_ += put;
                continue;
            }
            int err = SSL_get_error(ssl_, r);
            if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
                tlsWants_ = err == SSL_ERROR_WANT_READ ? EPOLLIN : EPOLLOUT;
                return Io::Wait;
            }
            error = TlsError(err);
            return Io::Failed;
        }
        ssize_t n = ::send(fd_, from, left, MSG_NOSIGNAL);
        if (n >= 0) {
            sent_ += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return Io::Wait;
        error = std::strerror(errno);
        return Io::Failed;
    }
    return Io::Done;
}

// Sends the answer at once; only what the socket does not take waits for it
// to become writable, with the write timeout running.
bool Connection::Send(std::string text, AfterWrite then, std::size_t sent) {
    out_ = std::move(text);
    out_.push_back('\n');
    sent_ = sent;
    afterWrite_ = then;
    std::string error;
    switch (WriteSome(error)) {
    case Io::Done:
        return true;
    case Io::Wait:
        busy_ = true;
        writing_ = true;
        writeStarted_ = Clock::now();
        UpdateInterest();
        return false;
    case Io::Failed:
        Close("write error: " + error);
        return false;
    }
    return false;
}

void Connection::OnWritable() {
    std::string error;
    switch (WriteSome(error)) {
    case Io::Wait:
        UpdateInterest();
        return;
    case Io::Failed:
        writing_ = false;
        busy_ = false;
        Close("write error: " + error);
        return;
    case Io::Done:
        writing_ = false;
        busy_ = false;
        if (afterWrite_ == AfterWrite::Linger) Linger();
        else Serve();
        return;
    }
}

// Answers one error line for the whole connection (no id: the line that
// caused it was never read as a request), then lingers and closes it.
// Requests complete before the fault were answered already.
void Connection::Refuse(int code, const std::string& message, const std::string& reason) {
    LogLine("conn " + std::to_string(id_) + " " + ctx_.peer + ": refused: " + message);
    lingerReason_ = reason;
    lingering_ = true;
    reading_ = false;
    in_.clear();
    pos_ = scanned_ = 0;
    ReleaseConsumed();
    if (Send(rpc::ErrorLine(code, message), AfterWrite::Linger)) Linger();
}

// Closing a socket with unread input resets the link, and the client might
// lose the answer just sent; so stop sending, read out what the client still
// sends for a short while (the sweep ends it), then close.
void Connection::Linger() {
    if (closed_) return;
    if (stopping_) {
        Close(lingerReason_);
        return;
    }
    if (!ssl_) ::shutdown(fd_, SHUT_WR);
    lingerUntil_ = Clock::now() + env_.config.lingerTime;
    Read();
}

void Connection::Close(const std::string& reason) {
    if (closed_) return;
    closed_ = true;
    reading_ = false;
    env_.budget.Give(held_);
    held_ = 0;
    // Logged before the client can see the close.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - opened_);
    LogLine("conn " + std::to_string(id_) + " " + ctx_.peer + ": closed (" + reason + ") after " +
            std::to_string(calls_) + " call(s), " + std::to_string(ms.count()) + " ms");
    // Closing the socket also takes it out of the loop's epoll set.
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    fd_ = -1;
    interest_ = 0;
    env_.onClosed(id_);
}

}  // namespace hlv::server
