#include "server/base/Log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace hlv::server {

namespace {

std::mutex& Mutex() {
    static std::mutex m;
    return m;
}

std::function<void(const std::string&)>& Sink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

std::string Timestamp() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// Bytes of the UTF-8 character that starts with `lead` (1 for a stray byte).
std::size_t CharLength(unsigned char lead) {
    if (lead >= 0xf0 && lead <= 0xf4) return 4;
    if (lead >= 0xe0) return lead <= 0xef ? 3 : 1;
    if (lead >= 0xc2) return 2;
    return 1;
}

// The longest prefix of `text` of at most `max` bytes that ends on a character boundary.
std::size_t CutAt(std::string_view text, std::size_t max) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = CharLength(static_cast<unsigned char>(text[i]));
        if (i + n > max) break;
        i += n;
    }
    return i;
}

// How a log line shows the character at `i` (of `n` bytes): as it is, or
// escaped when it is a control character.
std::string Shown(std::string_view line, std::size_t i, std::size_t n) {
    static const char* const kHex = "0123456789abcdef";
    auto hex = [](const char* prefix, unsigned char c) {
        return std::string(prefix) + kHex[c >> 4] + kHex[c & 0xf];
    };
    auto c = static_cast<unsigned char>(line[i]);
    if (c == '\n') return "\\n";
    if (c == '\r') return "\\r";
    if (c == '\t') return "\\t";
    if (c < 0x20 || c == 0x7f) return hex("\\x", c);
    // C1 controls (U+0080..U+009F): some terminals take U+009B as an escape.
    if (c == 0xc2 && n == 2 && static_cast<unsigned char>(line[i + 1]) <= 0x9f)
        return hex("\\u00", static_cast<unsigned char>(line[i + 1]));
    return std::string(line.substr(i, n));
}

}  // namespace

std::string SanitizeLogLine(std::string_view line) {
    std::string out;
    out.reserve(std::min(line.size(), kMaxLogLineBytes) + 32);
    std::size_t i = 0;
    while (i < line.size()) {
        std::size_t n = std::min(CharLength(static_cast<unsigned char>(line[i])), line.size() - i);
        std::string piece = Shown(line, i, n);
        if (out.size() + piece.size() > kMaxLogLineBytes) break;
        out += piece;
        i += n;
    }
    if (i < line.size()) out += "... (" + std::to_string(line.size() - i) + " more bytes)";
    return out;
}

std::string ClientText(std::string_view text, std::size_t max) {
    if (text.size() <= max) return std::string(text);
    return std::string(text.substr(0, CutAt(text, max))) + "...";
}

bool IsJournalStream(const char* journalStream, int fd) {
    if (!journalStream || !*journalStream) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    const std::string expected = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    return expected == journalStream;
}

void LogLine(const std::string& line) {
    std::string text = SanitizeLogLine(line);
    std::lock_guard<std::mutex> lock(Mutex());
    if (Sink()) {
        Sink()(text);
        return;
    }
    // The journal stamps each line with the time and the program already.
    static const bool toJournal = IsJournalStream(std::getenv("JOURNAL_STREAM"), STDERR_FILENO);
    if (toJournal) std::fprintf(stderr, "%s\n", text.c_str());
    else std::fprintf(stderr, "%s hlv-server: %s\n", Timestamp().c_str(), text.c_str());
    std::fflush(stderr);
}

void SetLogSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(Mutex());
    Sink() = std::move(sink);
}

}  // namespace hlv::server
