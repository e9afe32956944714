#pragma once
// A TCP client socket that exchanges newline-terminated lines, every step
// bounded by a deadline (POSIX sockets, non-blocking, poll()), in the clear
// or over TLS (OpenSSL) with the server's certificate checked.

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <memory>
#include <string>

#include "platform/net/Export.h"
#include "platform/net/TlsSettings.h"

namespace hlv {

// A socket failure; the text is the detail for the user message (Portuguese).
class HLV_NET_API TSocketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The server's certificate failed the check, or the TLS settings cannot be
// used: the link is refused before anything is sent.
class HLV_NET_API TTlsCheckError : public TSocketError {
public:
    using TSocketError::TSocketError;
};

class HLV_NET_API TLineSocket {
public:
    using Clock = std::chrono::steady_clock;

    TLineSocket();
    ~TLineSocket();
    TLineSocket(const TLineSocket&) = delete;
    TLineSocket& operator=(const TLineSocket&) = delete;

    // Resolves host and connects to the first address that answers before the
    // deadline; with TLS on, completes the handshake and checks the server's
    // certificate before the deadline too. Throws TSocketError.
    void Connect(const std::string& host, int port, Clock::time_point deadline, const TTlsSettings& tls = {});
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // True when the peer has closed its end or the socket has failed, found
    // without waiting: a link that went down while idle.
    bool PeerGone() const;

    // Sends line + "\n". Throws TSocketError.
    void SendLine(const std::string& line, Clock::time_point deadline);
    // The next line without its "\n" (a "\r" before it is kept). Throws
    // TSocketError on timeout, on a closed link and on a line longer than
    // maxBytes.
    std::string ReadLine(Clock::time_point deadline, std::size_t maxBytes);

private:
    // Waits for `events` on the socket until the deadline; throws on timeout.
    void Wait(short events, Clock::time_point deadline, const char* what);
    void StartTls(const std::string& host, Clock::time_point deadline, const TTlsSettings& tls);
    // Some bytes into buf: > 0 read, 0 the peer closed, -1 nothing yet
    // (wait for `want`). Throws TSocketError.
    long Receive(char* buf, std::size_t size, short& want);

    struct Tls;
    std::unique_ptr<Tls> tls_;
    int fd_ = -1;
    std::string buffer_;       // bytes received and not yet returned
    std::size_t scanned_ = 0;  // prefix of buffer_ known to hold no newline
};

}  // namespace hlv
