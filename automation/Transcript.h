#pragma once
// The transcript that hlv-script writes to standard output: one line per
// event, every line flushed at once so that a transcript read through a pipe
// is complete up to the last thing that happened.

#include <ostream>
#include <string>

namespace hlv::script {

// A text as the transcript shows it: a JSON string ("3 - Março", a line
// break as \r\n, quotes and backslashes escaped, characters outside ASCII as
// they are). Broken UTF-8 is replaced, never refused.
std::string JsonText(const std::string& text);

class TTranscript {
public:
    explicit TTranscript(std::ostream& out) : out_(&out) {}

    // Writes one line (a line break is added).
    void Line(const std::string& text);
    // The echo of a script line: "> " and the line as written.
    void Echo(const std::string& scriptLine) { Line("> " + scriptLine); }

private:
    std::ostream* out_;
};

}  // namespace hlv::script
