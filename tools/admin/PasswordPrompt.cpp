// Reading a password: from the terminal with echo off (asked twice), or one
// line of standard input when it is not a terminal (a script, a pipe).

#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "tools/admin/Admin.h"

namespace hlv::admin {

namespace {

// Turns the terminal's echo off for its lifetime.
class EchoOff {
public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

std::optional<std::string> ReadLine() {
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::optional<std::string> AskHidden(const std::string& prompt) {
    std::cerr << prompt << std::flush;
    std::optional<std::string> line;
    {
        EchoOff quiet;
        line = ReadLine();
    }
    std::cerr << "\n";
    return line;
}

}  // namespace

PasswordReader TerminalPasswordReader() {
    return [](const std::string& prompt) -> std::optional<std::string> {
        if (!::isatty(STDIN_FILENO)) return ReadLine();
        auto first = AskHidden(prompt);
        if (!first) return std::nullopt;
        auto again = AskHidden("De novo: ");
        if (!again || *again != *first) {
            std::cerr << "hlv-admin: as duas senhas não conferem\n";
            return std::nullopt;
        }
        return first;
    };
}

}  // namespace hlv::admin
