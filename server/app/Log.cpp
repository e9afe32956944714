#include "server/app/Log.h"

#include <chrono>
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

void LogLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(Mutex());
    if (Sink()) {
        Sink()(line);
        return;
    }
    std::fprintf(stderr, "%s hlv-server: %s\n", Timestamp().c_str(), line.c_str());
    std::fflush(stderr);
}

void SetLogSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(Mutex());
    Sink() = std::move(sink);
}

}  // namespace hlv::server
