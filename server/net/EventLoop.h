#pragma once
// One event loop: a thread with its own request session (so its own storage
// connection) that reads, runs and answers the calls of the connections
// given to it, with one periodic sweep for their timeouts.

#include <asio.hpp>
#include <asio/ssl.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "server/net/Connection.h"

namespace hlv::server {

class EventLoop {
public:
    // Starts the thread and waits until it has made its session; throws the
    // factory's failure. `closed` is called on this loop's thread when one of
    // its connections has closed.
    EventLoop(const ServerConfig& config, const SessionFactory& factory, WorkerPool& longCalls, LineBudget& budget,
              asio::ssl::context* tls, std::function<void(std::uint64_t id)> closed);
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Where accepted sockets for this loop are made.
    asio::io_context& Context() { return io_; }

    // From any thread: serves the socket, or refuses it with `refusal`.
    void Adopt(asio::ip::tcp::socket socket, std::uint64_t id, std::string peer, std::string refusal);
    // From any thread: every connection finishes its call under way and closes.
    void Shutdown();
    // Ends the thread (its connections must be closed). Idempotent.
    void Stop();

private:
    void Run();
    void ArmSweep();

    const ServerConfig& config_;
    WorkerPool& longCalls_;
    LineBudget& budget_;
    asio::ssl::context* tls_;
    std::function<void(std::uint64_t)> closed_;

    asio::io_context io_{1};
    asio::executor_work_guard<asio::io_context::executor_type> guard_{io_.get_executor()};
    asio::steady_timer sweep_{io_};
    std::unique_ptr<IRequestSession> session_;
    std::optional<ConnectionEnv> env_;
    std::unordered_map<std::uint64_t, std::shared_ptr<Connection>> connections_;  // loop thread only
    bool stopping_ = false;
    bool ending_ = false;

    std::exception_ptr startError_;
    std::thread thread_;
};

}  // namespace hlv::server
