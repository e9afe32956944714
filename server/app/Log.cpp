#include "server/app/Log.h"

#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

bool IsJournalStream(const char* journalStream, int fd) {
    if (!journalStream || !*journalStream) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    const std::string expected = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    return expected == journalStream;
}

void LogLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(Mutex());
    if (Sink()) {
        Sink()(line);
        return;
    }
    // The journal stamps each line with the time and the program already.
    static const bool toJournal = IsJournalStream(std::getenv("JOURNAL_STREAM"), STDERR_FILENO);
    if (toJournal) std::fprintf(stderr, "%s\n", line.c_str());
    else std::fprintf(stderr, "%s hlv-server: %s\n", Timestamp().c_str(), line.c_str());
    std::fflush(stderr);
}

void SetLogSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(Mutex());
    Sink() = std::move(sink);
}

}  // namespace hlv::server
