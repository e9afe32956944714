#pragma once
// Reading a program's command line: options with their value as the next
// argument or after '=' (--server=host:4055), flags, and plain arguments.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>
#include "platform/hosting/Export.h"
#include "platform/net/TlsSettings.h"

namespace hlv {

// A wrong command line; the message says what is wrong, for the user.
class HLV_HOSTING_API EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HLV_HOSTING_API TArgReader {
public:
    explicit TArgReader(const std::vector<std::string>& args) : args_(args) {}

    // Moves to the next argument; false when there is none left.
    bool Next();
    // The argument: an option's name without its "=value", or a plain argument.
    const std::string& Arg() const { return arg_; }
    // The argument as it was given ("--db=x" whole).
    const std::string& Raw() const { return raw_; }
    // The option's value: after '=', else the next argument. Throws
    // EUsageError "OPTION needs a value" when there is none.
    std::string Value();
    // For an option that takes no value: throws EUsageError "OPTION takes no
    // value" when one was given after '='.
    void Flag() const;

private:
    const std::vector<std::string>& args_;
    std::size_t next_ = 0;
    std::string arg_;
    std::string raw_;
    std::optional<std::string> inlineValue_;
};

// The TLS options of a host's command line, for a server named by --server:
//   --tls            TLS, the server's certificate checked against the system's authorities
//   --tls-ca FILE    TLS, checked against the authorities in FILE (PEM)
//   --tls-pin SHA256 TLS, the server's certificate must have this fingerprint
// True when the reader's argument was one of them (read into tls); throws
// EUsageError for a bad value.
HLV_HOSTING_API bool ReadTlsOption(TArgReader& reader, TTlsSettings& tls);
// Their lines for --help.
HLV_HOSTING_API std::string TlsUsageText();

// "HOST:PORT" (an IPv6 address in brackets) to its parts; throws EUsageError
// naming what is wrong (`what` names the option or variable for the message).
HLV_HOSTING_API void ParseServerAddress(const std::string& text, const std::string& what, std::string& host, int& port);
// A port number 1..65535; throws EUsageError.
HLV_HOSTING_API int ParsePort(const std::string& text, const std::string& what);
// The same for the option --server (the messages name it).
HLV_HOSTING_API void ParseHostPort(const std::string& text, std::string& host, int& port);

}  // namespace hlv
