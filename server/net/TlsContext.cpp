#include "server/net/TlsContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace hlv::server {

namespace {

std::string OpenSslError() {
    unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (e == 0) return "unknown error";
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    return buf;
}

}  // namespace

std::unique_ptr<asio::ssl::context> MakeServerTlsContext(const std::string& certFile, const std::string& keyFile) {
    auto ctx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    SSL_CTX* native = ctx->native_handle();
    SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
    SSL_CTX_set_options(native, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    ERR_clear_error();
    if (SSL_CTX_use_certificate_chain_file(native, certFile.c_str()) != 1)
        throw std::runtime_error("não foi possível ler o certificado TLS " + certFile + ": " + OpenSslError());
    if (SSL_CTX_use_PrivateKey_file(native, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        if (ERR_GET_REASON(ERR_peek_error()) == X509_R_KEY_VALUES_MISMATCH) {
            ERR_clear_error();
            throw std::runtime_error("a chave TLS " + keyFile + " não pertence ao certificado " + certFile);
        }
        throw std::runtime_error("não foi possível ler a chave TLS " + keyFile + ": " + OpenSslError());
    }
    if (SSL_CTX_check_private_key(native) != 1)
        throw std::runtime_error("a chave TLS " + keyFile + " não pertence ao certificado " + certFile);
    return ctx;
}

}  // namespace hlv::server
