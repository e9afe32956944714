#include "server/net/Connection.h"

#include <cstring>

#include "server/base/Log.h"

namespace hlv::server {

namespace {

// Lines one connection runs before the loop's other connections get a turn.
constexpr int kLinesPerTurn = 8;
constexpr std::size_t kChunkBytes = 32 * 1024;

bool IsBlank(std::string_view s) { return s.find_first_not_of(" \t\r") == std::string_view::npos; }

}  // namespace

Connection::Connection(asio::ip::tcp::socket socket, std::uint64_t id, std::string peer, ConnectionEnv& env)
    : socket_(std::move(socket)), id_(id), env_(env), opened_(Clock::now()), chunk_(kChunkBytes) {
    ctx_.connection = id;
    ctx_.peer = std::move(peer);
    if (env_.tls) tls_.emplace(socket_, *env_.tls);
    lastReceived_ = lineStarted_ = opened_;
}

void Connection::Start() { Handshake(); }

void Connection::Reject(const std::string& message) {
    LogLine("conn " + std::to_string(id_) + " " + ctx_.peer + ": refused: " + message);
    refusal_ = rpc::ErrorLine(rpc::kServerBusy, message);
    lingerReason_ = "refused: too many connections";
    Handshake();
}

void Connection::Handshake() {
    auto begin = [this] {
        if (refusal_) {
            lingering_ = true;
            Send(std::move(*refusal_), AfterWrite::Linger);
        } else {
            Serve();
        }
    };
    if (!tls_) {
        begin();
        return;
    }
    handshaking_ = true;
    auto self = shared_from_this();
    tls_->async_handshake(asio::ssl::stream_base::server, [self, begin](const asio::error_code& ec) {
        self->handshaking_ = false;
        if (self->closed_) return;
        if (ec) {
            self->Close("TLS handshake failed: " + ec.message());
            return;
        }
        if (self->stopping_) {
            self->Close("server stopping");
            return;
        }
        self->lastReceived_ = Clock::now();
        begin();
    });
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
            asio::post(socket_.get_executor(), [self] {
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
        if (answer) Send(std::move(*answer), AfterWrite::Serve);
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
    if (place == LinePlace::Write) {
        env_.longCalls.PostWrite(std::move(line), ctx_, [self](std::optional<std::string> answer) {
            asio::post(self->socket_.get_executor(),
                       [self, answer = std::move(answer)]() mutable { self->OnLongAnswer(std::move(answer)); });
        });
        return;
    }
    env_.longCalls.Post([self, line = std::move(line)](IRequestSession& session) {
        std::optional<std::string> answer = self->Call(session, line);
        asio::post(self->socket_.get_executor(),
                   [self, answer = std::move(answer)]() mutable { self->OnLongAnswer(std::move(answer)); });
    });
}

void Connection::OnLongAnswer(std::optional<std::string> answer) {
    ++calls_;
    busy_ = false;
    if (closed_) return;
    if (answer) Send(std::move(*answer), AfterWrite::Serve);
    else Serve();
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

void Connection::Read() {
    ReleaseConsumed();
    reading_ = true;
    auto self = shared_from_this();
    auto done = [self](const asio::error_code& ec, std::size_t n) { self->OnRead(ec, n); };
    if (tls_) tls_->async_read_some(asio::buffer(chunk_), std::move(done));
    else socket_.async_read_some(asio::buffer(chunk_), std::move(done));
}

void Connection::OnRead(const asio::error_code& ec, std::size_t n) {
    reading_ = false;
    if (closed_) return;
    if (lingering_) {
        // Refused: what the client still sends is dropped until the close.
        if (ec) Close(lingerReason_);
        else if (!writing_) Read();
        return;
    }
    if (ec == asio::error::eof || (tls_ && ec == asio::ssl::error::stream_truncated)) {
        eof_ = true;
        // A last request without its newline is still a request.
        if (!IsBlank(std::string_view(in_).substr(pos_))) in_.push_back('\n');
        Serve();
        return;
    }
    if (ec) {
        Close("read error: " + ec.message());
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

void Connection::Send(std::string text, AfterWrite then) {
    out_ = std::move(text);
    out_.push_back('\n');
    afterWrite_ = then;
    busy_ = true;
    writing_ = true;
    writeStarted_ = Clock::now();
    auto self = shared_from_this();
    auto done = [self](const asio::error_code& ec, std::size_t) {
        self->writing_ = false;
        self->busy_ = false;
        if (self->closed_) return;
        if (ec) {
            self->Close("write error: " + ec.message());
            return;
        }
        if (self->afterWrite_ == AfterWrite::Linger) self->Linger();
        else self->Serve();
    };
    if (tls_) asio::async_write(*tls_, asio::buffer(out_), std::move(done));
    else asio::async_write(socket_, asio::buffer(out_), std::move(done));
}

// Answers one error line for the whole connection (no id: the line that
// caused it was never read as a request), then lingers and closes it.
// Requests complete before the fault were answered already.
void Connection::Refuse(int code, const std::string& message, const std::string& reason) {
    LogLine("conn " + std::to_string(id_) + " " + ctx_.peer + ": refused: " + message);
    lingerReason_ = reason;
    lingering_ = true;
    in_.clear();
    pos_ = scanned_ = 0;
    ReleaseConsumed();
    Send(rpc::ErrorLine(code, message), AfterWrite::Linger);
}

// Closing a socket with unread input resets the link, and the client might
// lose the answer just sent; so stop sending, read out what the client still
// sends for a short while (the sweep ends it), then close.
void Connection::Linger() {
    if (stopping_) {
        Close(lingerReason_);
        return;
    }
    asio::error_code ignored;
    if (!tls_) socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    lingerUntil_ = Clock::now() + env_.config.lingerTime;
    if (!reading_) Read();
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
    asio::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    env_.onClosed(id_);
}

}  // namespace hlv::server
