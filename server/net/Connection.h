#pragma once
// One client connection: reads request lines (up to the line limit), hands
// them one at a time to the worker pool, writes each answer back in order.
// Runs on the server's network thread only.

#include <asio.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/net/ServerConfig.h"
#include "server/net/WorkerPool.h"

namespace hlv::server {

struct ConnectionEnv {
    asio::io_context& io;
    WorkerPool& pool;
    const ServerConfig& config;
    std::function<void(std::uint64_t id)> onClosed;
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(asio::ip::tcp::socket socket, std::uint64_t id, ConnectionEnv& env);

    void Start();
    // Answers one error line (the server is full) and closes.
    void Reject(const std::string& message);
    // The server is stopping: a call under way finishes and is answered, then
    // the connection closes; a waiting connection closes at once.
    void Shutdown();

private:
    void Read();
    void OnRead(const asio::error_code& ec, std::size_t n);
    void ExtractLines();
    void Next();
    void OnAnswer(std::optional<std::string> answer);
    void Send(std::string text, std::function<void()> then);
    void RefuseLongLine();
    void Linger(const std::string& reason);
    void Drain(const std::string& reason);
    void Close(const std::string& reason);

    asio::ip::tcp::socket socket_;
    asio::steady_timer timer_;
    std::uint64_t id_;
    ConnectionEnv& env_;
    rpc::CallContext ctx_;
    std::chrono::steady_clock::time_point opened_;

    std::array<char, 64 * 1024> chunk_{};
    std::string pending_;        // bytes received after the last complete line
    std::size_t scanned_ = 0;    // bytes of pending_ known to hold no newline
    std::deque<std::string> lines_;
    std::size_t calls_ = 0;

    bool reading_ = false;   // a read is waiting for the client
    bool writing_ = false;   // an answer is being written to the client
    bool busy_ = false;      // a line is with a worker, or its answer is being written
    bool eof_ = false;
    bool tooLong_ = false;
    bool stopping_ = false;
    bool lingering_ = false;
    bool closed_ = false;
};

}  // namespace hlv::server
