#pragma once
// The network settings and limits of the server.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace hlv::server {

struct ServerConfig {
    std::string address = "127.0.0.1";   // loopback only unless told otherwise
    std::uint16_t port = 5030;           // 0: any free port
    std::size_t workers = 4;             // worker threads, one storage connection each
    std::size_t maxLineBytes = 16u * 1024u * 1024u;  // longest request line, newline excluded
    std::size_t maxConnections = 256;    // open connections; more are refused
    // Open connections from one client address; more from it are refused, so
    // one client cannot take every slot. 0: no limit of its own.
    std::size_t maxConnectionsPerClient = 64;
    // Close a connection silent this long (a client that went away without
    // closing it); 0: never. Clients open a new one when they next call.
    std::chrono::seconds idleTimeout{900};
    // Close a connection whose answer has not gone out in this time (a client
    // that stopped reading); 0: never. Also bounds how long a stop waits for it.
    std::chrono::seconds writeTimeout{30};
    std::chrono::milliseconds lingerTime{2000};  // reading out a refused client before closing
    // Every connection must log in (system.login) before any other call, and
    // each call is checked against the user's rights. Off only on loopback.
    bool authentication = true;
};

}  // namespace hlv::server
