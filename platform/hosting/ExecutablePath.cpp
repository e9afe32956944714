#include "platform/hosting/ExecutablePath.h"

#include <filesystem>
#include <system_error>

namespace hlv {

std::string ExecutableDir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path().string();
    return exe.parent_path().string();
}

std::optional<std::string> FindBeside(const std::vector<std::string>& candidates) {
    const std::filesystem::path base = ExecutableDir();
    for (const auto& c : candidates) {
        std::filesystem::path p = c;
        if (p.is_relative()) p = base / p;
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec)) return std::filesystem::weakly_canonical(p, ec).string();
    }
    return std::nullopt;
}

}  // namespace hlv
