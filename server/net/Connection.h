#pragma once
// One client connection, served on the event loop that owns it: reads
// request lines (up to the line limit and the line deadline), runs each call
// on the loop's own session (or hands a long one to the long-call workers),
// writes each answer back in order, one call at a time. Timeouts are checked
// by the loop's periodic sweep, not by a timer per connection.

#include <asio.hpp>
#include <asio/ssl.hpp>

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

// What the connections of one loop share; lives as long as the loop.
struct ConnectionEnv {
    const ServerConfig& config;
    IRequestSession& session;    // the loop's own
    WorkerPool& longCalls;
    LineBudget& budget;
    asio::ssl::context* tls;     // null: plain TCP
    std::function<void(std::uint64_t id)> onClosed;  // on the loop's thread
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    using Clock = std::chrono::steady_clock;

    Connection(asio::ip::tcp::socket socket, std::uint64_t id, std::string peer, ConnectionEnv& env);

    std::uint64_t Id() const { return id_; }
    void Start();
    // Answers one error line (the server is full) and closes.
    void Reject(const std::string& message);
    // The server is stopping: a call under way finishes and is answered, then
    // the connection closes; a waiting connection closes at once.
    void Shutdown();
    // Closes or refuses the connection when it is past one of its timeouts.
    void Sweep(Clock::time_point now);

private:
    enum class AfterWrite { Serve, Linger };

    void Handshake();
    void Serve();
    bool NextLine(std::string_view& line);
    void RunLong(std::string line, LinePlace place);
    void OnLongAnswer(std::optional<std::string> answer);
    std::optional<std::string> Call(IRequestSession& session, std::string_view line);
    void Read();
    void OnRead(const asio::error_code& ec, std::size_t n);
    void Send(std::string text, AfterWrite then);
    void Refuse(int code, const std::string& message, const std::string& reason);
    void Linger();
    void Close(const std::string& reason);
    std::size_t Unfinished() const { return in_.size() - pos_; }
    void ReleaseConsumed();

    asio::ip::tcp::socket socket_;
    std::optional<asio::ssl::stream<asio::ip::tcp::socket&>> tls_;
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
    std::size_t calls_ = 0;
    std::optional<std::string> refusal_;  // a refused connection's error line
    std::string lingerReason_;
    AfterWrite afterWrite_ = AfterWrite::Serve;

    Clock::time_point lastReceived_;
    Clock::time_point lineStarted_;   // first byte of the unfinished line (or of the handshake)
    Clock::time_point writeStarted_;
    Clock::time_point lingerUntil_;

    bool handshaking_ = false;
    bool reading_ = false;   // a read is waiting for the client
    bool writing_ = false;   // an answer is being written to the client
    bool busy_ = false;      // a call runs elsewhere, or its answer is being written
    bool eof_ = false;
    bool tooLong_ = false;
    bool stopping_ = false;
    bool lingering_ = false; // refused: input is read out and dropped until the close
    bool closed_ = false;
};

}  // namespace hlv::server
