#pragma once
// The TCP server: a listening socket on its own thread, the event loops that
// serve the connections (spread over them in turn), and the long-call
// workers for changes and batches.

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
    // Binds and listens, makes the sessions, starts serving. Throws when the
    // address cannot be bound, the TLS certificate or key cannot be read, or
    // a session cannot be made.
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
