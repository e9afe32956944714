#pragma once
// The server's log: one line per event on standard error.
// Tests may divert the lines.

#include <functional>
#include <string>

namespace hlv::server {

// Writes one line (a newline is added); safe from any thread. The line starts
// with the time and the program's name, except when standard error is the
// journal's stream (a systemd service), which adds both itself.
void LogLine(const std::string& line);

// Whether fd is the stream JOURNAL_STREAM names ("DEVICE:INODE", as systemd
// sets it for a service's standard output and error).
bool IsJournalStream(const char* journalStream, int fd);

// Replaces where lines go; an empty function restores standard error.
void SetLogSink(std::function<void(const std::string&)> sink);

}  // namespace hlv::server
