#include "tools/import/ProgressBar.h"

#include <chrono>
#include <cstdio>

namespace hlv::import {

namespace {

std::string Clock(long long seconds) {
    char buf[32];
    if (seconds >= 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", seconds / 60, seconds % 60);
    return buf;
}

}  // namespace

std::string ProgressLine(const Progress& p, int barWidth) {
    const double seconds = std::chrono::duration<double>(p.elapsed).count();
    const double fraction = p.total == 0 ? 1.0 : static_cast<double>(p.done) / static_cast<double>(p.total);
    const int filled = static_cast<int>(fraction * barWidth);
    std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(barWidth - filled), '.') + "] ";
    line += std::to_string(p.done) + "/" + std::to_string(p.total);
    if (seconds > 0 && p.done > 0) {
        const double rate = static_cast<double>(p.done) / seconds;
        char buf[64];
        std::snprintf(buf, sizeof buf, "  %.0f arq/s", rate);
        line += buf;
        line += "  restam " + Clock(static_cast<long long>(static_cast<double>(p.total - p.done) / rate + 0.5));
    }
    return line;
}

}  // namespace hlv::import
