#pragma once
// The TCP server: a listening socket, one network thread that reads and
// writes every connection, and the worker pool that runs the calls.

#include <cstdint>
#include <memory>
#include <string>

#include "server/net/RequestSession.h"
#include "server/net/ServerConfig.h"

namespace hlv::server {

class TcpServer {
public:
    TcpServer(ServerConfig config, SessionFactory factory);
    ~TcpServer();  // stops and waits
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // SIGINT and SIGTERM stop the server; call before Start.
    void StopOnSignals();
    // Binds and listens, makes the workers' sessions, starts serving. Throws
    // when the address cannot be bound or a session cannot be made.
    void Start();
    // The bound address ("127.0.0.1", "::1") and port, after Start.
    std::string Address() const;
    std::uint16_t Port() const;

    // Stops accepting; calls under way finish and are answered; then every
    // connection closes. Safe from any thread; returns at once.
    void Stop();
    // Blocks until the server has stopped.
    void Wait();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace hlv::server
