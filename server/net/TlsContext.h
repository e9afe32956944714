#pragma once
// The server's TLS settings: its certificate chain and key (PEM), TLS 1.2 or
// later only.

#include <asio/ssl.hpp>

#include <memory>
#include <string>

namespace hlv::server {

// Throws std::runtime_error naming the file when the certificate or the key
// cannot be read or do not belong together.
std::unique_ptr<asio::ssl::context> MakeServerTlsContext(const std::string& certFile, const std::string& keyFile);

}  // namespace hlv::server
