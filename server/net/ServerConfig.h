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
    // Event loops, each a thread with its own storage connection that reads,
    // runs and answers the calls of the connections given to it.
    std::size_t workers = 4;
    // Threads (each with its own storage connection) for the calls that
    // would hold a loop too long: changes and batches.
    std::size_t longCallWorkers = 2;
    // Longest request line, newline excluded. The largest packet a client
    // sends legitimately (a classification list of every operation type, a
    // year of months changed) is far below this.
    std::size_t maxLineBytes = 1024u * 1024u;
    // A request line must be complete this long after its first byte; 0: no limit.
    std::chrono::seconds lineTimeout{60};
    // Bytes of unfinished request lines held across all connections; a read
    // that would pass it refuses its connection. 0: no limit.
    std::size_t maxPendingBytes = 64u * 1024u * 1024u;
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
    // How often each loop looks for connections past a timeout: the timeouts
    // are kept to this precision without arming a timer per call.
    std::chrono::milliseconds sweepInterval{250};
    // TLS: both set, every connection is TLS (1.2 or later); both empty, plain TCP.
    std::string tlsCertFile;  // PEM certificate chain
    std::string tlsKeyFile;   // PEM private key
    // Every connection must log in (system.login) before any other call, and
    // each call is checked against the user's rights. Off only on loopback.
    bool authentication = true;
};

}  // namespace hlv::server
