#pragma once
// Reading a program's command line: options with their value as the next
// argument or after '=' (--server=host:4055), flags, and plain arguments; and
// the HOST:PORT an option names.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/program/Export.h"

namespace hlv {

// A wrong command line; the message says what is wrong, for the user.
class HLV_PROGRAM_API EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HLV_PROGRAM_API TArgReader {
public:
    explicit TArgReader(const std::vector<std::string>& args) : args_(args) {}

    // Moves to the next argument; false when there is none left.
    bool Next();
    // The argument: an option's name without its "=value", or a plain argument.
    const std::string& Arg() const { return arg_; }
    // The argument as it was given ("--db=x" whole).
    const std::string& Raw() const { return raw_; }
    // The option's value: after '=', else the next argument. Throws
    // EUsageError "OPTION precisa de um valor" when there is none.
    std::string Value();
    // For an option that takes no value: throws EUsageError "OPTION não
    // aceita valor" when one was given after '='.
    void Flag() const;

private:
    const std::vector<std::string>& args_;
    std::size_t next_ = 0;
    std::string arg_;
    std::string raw_;
    std::optional<std::string> inlineValue_;
};

// "HOST:PORT" to its parts, for a client: the port 1..65535; an IPv6 address
// is written in brackets ([::1]:4055). The host may hold no blanks or control
// characters. Throws EUsageError naming what is wrong (`what` names the
// option or variable the text came from).
HLV_PROGRAM_API void ParseServerAddress(const std::string& text, const std::string& what, std::string& host, int& port);
// The same for an address to listen on: port 0 lets the system pick a free one.
HLV_PROGRAM_API void ParseListenAddress(const std::string& text, const std::string& what, std::string& host, int& port);
// A port number 1..65535; throws EUsageError.
HLV_PROGRAM_API int ParsePort(const std::string& text, const std::string& what);
// ParseServerAddress for the option --server (the messages name it).
HLV_PROGRAM_API void ParseHostPort(const std::string& text, std::string& host, int& port);

}  // namespace hlv
