#pragma once
// An application-level refusal: a validation or a conflict. Its message is
// for the user, in Portuguese, and travels in the answer ({"ok":false}) so
// that the client's CheckResultServ raises it.

#include <stdexcept>
#include <string>

namespace hlv::server {

class Refusal : public std::runtime_error {
public:
    explicit Refusal(const std::string& message) : std::runtime_error(message) {}
};

[[noreturn]] inline void Refuse(const std::string& message) { throw Refusal(message); }

}  // namespace hlv::server
