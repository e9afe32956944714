#pragma once
// The server's log: one line per event on standard error.
// Tests may divert the lines.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace hlv::server {

// Longest log line, in bytes, time and program name excluded; a longer one is
// cut and says how much was left out.
inline constexpr std::size_t kMaxLogLineBytes = 4096;
// Longest text a client sent (a method name, a detail) that a log line quotes.
inline constexpr std::size_t kMaxLoggedClientText = 256;

// Writes one line (a newline is added); safe from any thread. The line starts
// with the time and the program's name, except when standard error is the
// journal's stream (a systemd service), which adds both itself. Control
// characters (newlines, escape sequences, NUL) are written escaped, so a text
// a client sent can never forge a line or hide the rest of one, and the line
// is cut at kMaxLogLineBytes.
void LogLine(const std::string& line);

// A client's text for a log line: cut at `max` bytes (on a character
// boundary, "..." marking the cut); LogLine escapes what it holds.
std::string ClientText(std::string_view text, std::size_t max = kMaxLoggedClientText);

// The text LogLine writes for `line`: escaped and cut.
std::string SanitizeLogLine(std::string_view line);

// Whether fd is the stream JOURNAL_STREAM names ("DEVICE:INODE", as systemd
// sets it for a service's standard output and error).
bool IsJournalStream(const char* journalStream, int fd);

// Replaces where lines go; an empty function restores standard error.
void SetLogSink(std::function<void(const std::string&)> sink);

}  // namespace hlv::server
