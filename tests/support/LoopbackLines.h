#pragma once
// Newline-delimited lines over loopback TCP, for the tests and the
// benchmarks: a connection read line by line within a timeout, a listener on
// a port the system picks, and a port where nothing listens. POSIX sockets
// only, nothing of the project, so that what a test checks of the client or
// the server never rests on the code under test.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace hlv::test {

// How long a read waits for a line unless told otherwise: long enough for a
// loaded machine, short enough that a missing answer fails the test.
inline constexpr std::chrono::milliseconds kLineTimeout{10000};

// One connected TCP socket, owned (closed when destroyed), read in lines.
class LineConnection {
public:
    // Connects to 127.0.0.1:port with Nagle's delay off; throws
    // std::runtime_error when nothing accepts there.
    explicit LineConnection(int port);
    // Takes over an accepted socket.
    static LineConnection Adopt(int fd);
    ~LineConnection();
    LineConnection(LineConnection&& other) noexcept;
    LineConnection& operator=(LineConnection&& other) noexcept;
    LineConnection(const LineConnection&) = delete;
    LineConnection& operator=(const LineConnection&) = delete;

    // Sends every byte; throws std::runtime_error when the peer is gone.
    void SendRaw(std::string_view bytes);
    void SendLine(std::string_view line);  // the line and "\n"
    void ShutdownWrite();
    void Close();

    // The next line without its "\n"; nullopt when the connection is closed
    // (Closed() is true from then on) or no whole line came within the
    // timeout.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = kLineTimeout);
    // Sends a line ("\n" added when missing) and reads the answer line;
    // throws std::runtime_error when none comes.
    std::string RoundTrip(std::string_view line, std::chrono::milliseconds timeout = kLineTimeout);
    // True when the peer closed the connection within the timeout; lines
    // still on their way are read and dropped.
    bool ClosedByPeer(std::chrono::milliseconds timeout = kLineTimeout);
    // Whether no more lines can come: the peer closed the connection (as far
    // as reading has seen), or this side did with Close().
    bool Closed() const { return closed_; }

private:
    struct Adopted {};
    LineConnection(Adopted, int fd) : fd_(fd) {}
    void WaitAtMost(std::chrono::milliseconds wait);

    int fd_ = -1;
    std::string buffer_;
    bool closed_ = false;
    std::chrono::milliseconds receiveTimeout_{0};  // what SO_RCVTIMEO holds; 0: none set yet
};

// A listening socket on 127.0.0.1, on a port the system picked.
class LoopbackListener {
public:
    explicit LoopbackListener(int backlog = 128);  // throws std::runtime_error
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int Port() const { return port_; }
    // The next connection, or nullopt when none came within the timeout.
    std::optional<LineConnection> Accept(std::chrono::milliseconds timeout);

private:
    int fd_ = -1;
    int port_ = 0;
};

// A port on 127.0.0.1 where nothing listens: one the system just gave out,
// released again.
int UnusedLoopbackPort();

}  // namespace hlv::test
