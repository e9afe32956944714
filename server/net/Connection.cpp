#include "server/net/Connection.h"

#include "server/app/Log.h"

namespace hlv::server {

namespace {

bool IsBlank(const std::string& s) { return s.find_first_not_of(" \t\r") == std::string::npos; }

std::string PeerOf(const asio::ip::tcp::socket& s) {
    asio::error_code ec;
    auto ep = s.remote_endpoint(ec);
    if (ec) return "?";
    auto addr = ep.address();
    return (addr.is_v6() ? "[" + addr.to_string() + "]" : addr.to_string()) + ":" + std::to_string(ep.port());
}

}  // namespace

Connection::Connection(asio::ip::tcp::socket socket, std::uint64_t id, ConnectionEnv& env)
    : socket_(std::move(socket)), timer_(env.io), id_(id), env_(env), opened_(std::chrono::steady_clock::now()) {
    ctx_.connection = id;
    ctx_.peer = PeerOf(socket_);
}

void Connection::Start() { Next(); }

void Connection::Reject(const std::string& message) {
    busy_ = true;
    LogLine("conn " + std::to_string(id_) + " " + ctx_.peer + ": refused: " + message);
    Send(rpc::ErrorLine(rpc::kServerBusy, message) + "\n", [this] {
        busy_ = false;
        Linger("refused: " + std::string("too many connections"));
    });
}

void Connection::Shutdown() {
    stopping_ = true;
    if (!busy_) Close("server stopping");
}

void Connection::Read() {
    reading_ = true;
    auto self = shared_from_this();
    if (env_.config.idleTimeout.count() > 0) {
        timer_.expires_after(env_.config.idleTimeout);
        timer_.async_wait([self](const asio::error_code& ec) {
            if (!ec && self->reading_ && !self->closed_) self->Close("idle timeout");
        });
    }
    socket_.async_read_some(asio::buffer(chunk_),
                            [self](const asio::error_code& ec, std::size_t n) { self->OnRead(ec, n); });
}

void Connection::OnRead(const asio::error_code& ec, std::size_t n) {
    reading_ = false;
    timer_.cancel();
    if (closed_) return;
    if (ec == asio::error::eof) {
        eof_ = true;
        // A last request without its newline is still a request.
        if (!IsBlank(pending_) && !tooLong_) lines_.push_back(std::move(pending_));
        pending_.clear();
        Next();
        return;
    }
    if (ec) {
        Close("read error: " + ec.message());
        return;
    }
    pending_.append(chunk_.data(), n);
    ExtractLines();
    Next();
}

void Connection::ExtractLines() {
    const std::size_t max = env_.config.maxLineBytes;
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = pending_.find('\n', std::max(scanned_, start));
        if (nl == std::string::npos) break;
        std::size_t len = nl - start;
        if (len > 0 && pending_[nl - 1] == '\r') --len;
        if (len > max) {
            tooLong_ = true;
            break;
        }
        std::string line = pending_.substr(start, len);
        if (!IsBlank(line)) lines_.push_back(std::move(line));
        start = nl + 1;
    }
    pending_.erase(0, start);
    scanned_ = pending_.size();
    // A partial line already past the limit (a '\r' may still end it).
    if (pending_.size() > max + 1) tooLong_ = true;
    if (pending_.capacity() > (1u << 20) && pending_.size() < (1u << 16)) pending_.shrink_to_fit();
}

void Connection::Next() {
    if (closed_ || busy_) return;
    if (stopping_) {
        Close("server stopping");
        return;
    }
    if (!lines_.empty()) {
        busy_ = true;
        std::string line = std::move(lines_.front());
        lines_.pop_front();
        auto self = shared_from_this();
        env_.pool.Post([self, line = std::move(line)](IRequestSession& session) {
            std::optional<std::string> answer;
            try {
                answer = session.Handle(line, self->ctx_);
            } catch (const std::exception& e) {
                LogLine("conn " + std::to_string(self->id_) + ": internal error: " + e.what());
                answer = rpc::ErrorLine(rpc::kInternalError, "Internal error");
            }
            asio::post(self->env_.io, [self, answer = std::move(answer)]() mutable {
                self->OnAnswer(std::move(answer));
            });
        });
        return;
    }
    if (tooLong_) {
        RefuseLongLine();
        return;
    }
    if (eof_) {
        Close("client closed");
        return;
    }
    Read();
}

void Connection::OnAnswer(std::optional<std::string> answer) {
    ++calls_;
    if (closed_) return;
    if (!answer) {
        busy_ = false;
        Next();
        return;
    }
    answer->push_back('\n');
    Send(std::move(*answer), [this] {
        busy_ = false;
        Next();
    });
}

void Connection::Send(std::string text, std::function<void()> then) {
    auto self = shared_from_this();
    auto buf = std::make_shared<std::string>(std::move(text));
    writing_ = true;
    // A client that stops reading would hold the connection (and a clean
    // stop, which lets answers finish) for ever.
    if (env_.config.writeTimeout.count() > 0) {
        timer_.expires_after(env_.config.writeTimeout);
        timer_.async_wait([self](const asio::error_code& ec) {
            if (!ec && self->writing_ && !self->closed_) self->Close("write timeout: the client does not read");
        });
    }
    asio::async_write(socket_, asio::buffer(*buf),
                      [self, buf, then = std::move(then)](const asio::error_code& ec, std::size_t) {
                          self->writing_ = false;
                          if (self->closed_) return;
                          self->timer_.cancel();
                          if (ec) {
                              self->busy_ = false;
                              self->Close("write error: " + ec.message());
                              return;
                          }
                          then();
                      });
}

void Connection::RefuseLongLine() {
    busy_ = true;
    std::string limit = std::to_string(env_.config.maxLineBytes);
    LogLine("conn " + std::to_string(id_) + " " + ctx_.peer + ": refused a request line longer than " + limit +
            " bytes");
    Send(rpc::ErrorLine(rpc::kInvalidRequest, "Invalid Request: line longer than " + limit + " bytes") + "\n",
         [this] {
             busy_ = false;
             Linger("request line too long");
         });
}

// Closing a socket with unread input resets the link, and the client might
// lose the answer just sent; so stop sending, read out what the client still
// sends for a short while, then close.
void Connection::Linger(const std::string& reason) {
    lingering_ = true;
    pending_.clear();
    pending_.shrink_to_fit();
    lines_.clear();
    if (stopping_) {
        Close(reason);
        return;
    }
    asio::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    auto self = shared_from_this();
    timer_.expires_after(env_.config.lingerTime);
    timer_.async_wait([self, reason](const asio::error_code& ec) {
        if (!ec) self->Close(reason);
    });
    Drain(reason);
}

void Connection::Drain(const std::string& reason) {
    auto self = shared_from_this();
    socket_.async_read_some(asio::buffer(chunk_), [self, reason](const asio::error_code& ec, std::size_t) {
        if (self->closed_) return;
        if (ec) self->Close(reason);
        else self->Drain(reason);
    });
}

void Connection::Close(const std::string& reason) {
    if (closed_) return;
    closed_ = true;
    reading_ = false;
    timer_.cancel();
    // Logged before the client can see the close.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - opened_);
    LogLine("conn " + std::to_string(id_) + " " + ctx_.peer + ": closed (" + reason + ") after " +
            std::to_string(calls_) + " call(s), " + std::to_string(ms.count()) + " ms");
    asio::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    env_.onClosed(id_);
}

}  // namespace hlv::server
