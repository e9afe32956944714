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
    std::chrono::seconds idleTimeout{0};  // close a connection silent this long; 0: never
    std::chrono::milliseconds lingerTime{2000};  // reading out a refused client before closing
};

}  // namespace hlv::server
