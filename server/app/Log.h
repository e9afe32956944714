#pragma once
// The server's log: one line per event on standard error, with the time.
// Tests may divert the lines.

#include <functional>
#include <string>

namespace hlv::server {

// Writes one line (a newline is added); safe from any thread.
void LogLine(const std::string& line);

// Replaces where lines go; an empty function restores standard error.
void SetLogSink(std::function<void(const std::string&)> sink);

}  // namespace hlv::server
