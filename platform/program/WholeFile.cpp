#include "platform/program/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace hlv {
namespace {

std::string Reason() { return std::strerror(errno); }

// Every byte, through short writes and interruptions.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string WriteInPlace(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return Reason();
    std::string error = WriteAll(fd, bytes) ? std::string() : Reason();
    if (::close(fd) != 0 && error.empty()) error = Reason();
    return error;
}

}  // namespace

std::string WriteWholeFile(const std::string& path, std::string_view bytes) {
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode) && !S_ISDIR(old.st_mode)) return WriteInPlace(path, bytes);

    // Created as a plain new file would be (the umask applies), beside the
    // old one so the rename stays on one file system.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return Reason();
    }
    if (fd < 0) return Reason();
    std::string error;
    // The old file's permissions are kept.
    if ((exists && ::fchmod(fd, old.st_mode & 07777) != 0) || !WriteAll(fd, bytes) || ::fsync(fd) != 0)
        error = Reason();
    if (::close(fd) != 0 && error.empty()) error = Reason();
    if (error.empty() && ::rename(temp.c_str(), path.c_str()) != 0) error = Reason();
    if (!error.empty()) ::unlink(temp.c_str());
    return error;
}

}  // namespace hlv
