#pragma once
// One client connection, served on the event loop that owns it: reads
// request lines (up to the line limit and the line deadline), runs each call
// on the loop's own session (or hands a long one to the long-call workers),
// writes each answer back in order, one call at a time. Timeouts are checked
// by the loop's periodic sweep, not by a timer per connection.
//
// The socket is non-blocking and watched level-triggered: a read is one recv
// when the loop says the socket is readable (never a second one to learn
// that nothing more came: the loop says so again if more is there), an
// answer is sent straight away and waits for the socket to become writable
// only when it did not go out whole.

#include <openssl/ssl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/net/LineBudget.h"
#include "server/net/RequestSession.h"
#include "server/net/ServerConfig.h"
#include "server/net/WorkerPool.h"

namespace hlv::server {

// What a connection asks of the loop that owns it.
class ILoopIo {
public:
    virtual ~ILoopIo() = default;
    // From any thread: runs `job` on the loop's thread.
    virtual void Post(std::function<void()> job) = 0;
    // On the loop's thread: runs `job` after the events of this round.
    virtual void Later(std::function<void()> job) = 0;
    // On the loop's thread: the socket's events in the loop's epoll set
    // (EPOLLIN, EPOLLOUT; 0: not watched), `current` being what is set now;
    // a system call only when they differ. False (errno set) when it fails.
    virtual bool Watch(int fd, std::uint64_t id, std::uint32_t events, std::uint32_t& current) = 0;
};

// What the connections of one loop share; lives as long as the loop.
struct ConnectionEnv {
    const ServerConfig& config;
    IRequestSession& session;    // the loop's own
    WorkerPool& longCalls;
    LineBudget& budget;
    SSL_CTX* tls;                // null: plain TCP
    ILoopIo& loop;
    std::function<void(std::uint64_t id)> onClosed;  // on the loop's thread
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    using Clock = std::chrono::steady_clock;

    // Takes over the connected, non-blocking socket.
    Connection(int fd, std::uint64_t id, std::string peer, ConnectionEnv& env);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    std::uint64_t Id() const { return id_; }
    void Start();
    // Answers one error line (the server is full) and closes.
    void Reject(const std::string& message);
    // The server is stopping: a call under way finishes and is answered, then
    // the connection closes; a waiting connection closes at once.
    void Shutdown();
    // Closes or refuses the connection when it is past one of its timeouts.
    void Sweep(Clock::time_point now);
    // The loop saw the events the connection waits for (or a hang-up or an
    // error) on its socket.
    void OnReady();

private:
    enum class AfterWrite { Serve, Linger };
    enum class Io { Done, Wait, Failed };

    void Handshake();
    void Begin();
    void Serve();
    bool NextLine(std::string_view& line);
    void RunLong(std::string line, LinePlace place);
    std::size_t SendFromWorker(const std::string& answer);
    // Back on the loop: `sent` bytes of the answer (and its newline) went out already.
    void OnLongAnswer(std::optional<std::string> answer, std::size_t sent);
    std::optional<std::string> Call(IRequestSession& session, std::string_view line);
    void Read();
    void OnReadable();
    void OnRead(std::size_t n);
    void OnEof();
    // Sends the answer, from byte `sent` on; true when it went out whole
    // (and the connection goes on).
    bool Send(std::string text, AfterWrite then, std::size_t sent = 0);
    void OnWritable();
    Io WriteSome(std::string& error);
    Io ReadSome(std::size_t& n, std::string& error);
    void Refuse(int code, const std::string& message, const std::string& reason);
    void Linger();
    void Close(const std::string& reason);
    // The epoll events the connection's state waits for.
    void UpdateInterest();
    std::size_t Unfinished() const { return in_.size() - pos_; }
    void ReleaseConsumed();

    int fd_;
    SSL* ssl_ = nullptr;     // TLS connections
    std::uint64_t id_;
    ConnectionEnv& env_;
    rpc::CallContext ctx_;   // the same object for every line of this connection
    Clock::time_point opened_;

    std::vector<char> chunk_;
    std::string in_;           // bytes received and not yet handled, from pos_
    std::size_t pos_ = 0;      // start of the first line not yet handled
    std::size_t scanned_ = 0;  // in_ up to here holds no newline after pos_
    std::size_t held_ = 0;     // bytes taken from the shared budget
    std::string out_;          // the answer being written
    std::size_t sent_ = 0;     // of out_
    std::uint32_t interest_ = 0;  // the socket's events in the loop's epoll set
    // TLS: the last read or write, or the handshake, waits for the socket
    // to become readable (EPOLLIN) or writable (EPOLLOUT).
    std::uint32_t tlsWants_ = 0;
    bool tlsPending_ = false;  // TLS: the last read left bytes in the session's buffer
    std::size_t calls_ = 0;
    std::optional<std::string> refusal_;  // a refused connection's error line
    std::string lingerReason_;
    AfterWrite afterWrite_ = AfterWrite::Serve;

    Clock::time_point lastReceived_;
    Clock::time_point lineStarted_;   // first byte of the unfinished line (or of the handshake)
    Clock::time_point writeStarted_;
    Clock::time_point lingerUntil_;

    bool handshaking_ = false;
    bool reading_ = false;   // waiting for the client to send
    bool writing_ = false;   // an answer is being written to the client
    bool busy_ = false;      // a call runs elsewhere, or its answer is being written
    bool eof_ = false;
    bool tooLong_ = false;
    bool stopping_ = false;
    bool lingering_ = false; // refused: input is read out and dropped until the close
    bool closed_ = false;
};

}  // namespace hlv::server
