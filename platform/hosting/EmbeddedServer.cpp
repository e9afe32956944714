#include "platform/hosting/EmbeddedServer.h"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/hosting/ExecutablePath.h"
#include "platform/program/CommandLine.h"

namespace hlv {

namespace {

void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Parses "listening HOST:PORT"; false for any other line.
bool ParseListening(const std::string& line, std::string& host, int& port) {
    const std::string prefix = "listening ";
    if (line.rfind(prefix, 0) != 0) return false;
    std::string where = line.substr(prefix.size());
    while (!where.empty() && (where.back() == '\r' || where.back() == ' ')) where.pop_back();
    try {
        ParseServerAddress(where, "listening", host, port);
    } catch (const EUsageError&) {
        return false;
    }
    return true;
}

}  // namespace

TEmbeddedServer::~TEmbeddedServer() { Stop(); }

std::string TEmbeddedServer::FindServerExecutable() {
    auto found = FindBeside({"hlv-server", "../server/hlv-server", "../../server/hlv-server"});
    return found ? *found : std::string();
}

void TEmbeddedServer::Start(const TEmbeddedServerOptions& options) {
    Stop();
    restartable_ = false;
    if (options.serverPath.empty() || ::access(options.serverPath.c_str(), X_OK) != 0)
        throw EEmbeddedServerError("Servidor de aplicação não encontrado: " +
                                   (options.serverPath.empty() ? std::string("hlv-server") : options.serverPath));

    int outPipe[2];
    int inPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) throw EEmbeddedServerError(std::string("pipe: ") + std::strerror(errno));
    if (::pipe2(inPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        throw EEmbeddedServerError(std::string("pipe: ") + std::strerror(errno));
    }

    // Loopback only, so the embedded demo needs no users: authentication off.
    std::vector<std::string> args = {options.serverPath, "--listen", "127.0.0.1:" + std::to_string(options.port),
                                     "--auth", "none", "--exit-with-stdin"};
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    if (!options.logFile.empty()) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(options.logFile, ec);
        // A log that cannot be moved aside is appended to, as before.
        if (!ec && size > options.logKeepBytes) std::filesystem::rename(options.logFile, options.logFile + ".1", ec);
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        for (int fd : {outPipe[0], outPipe[1], inPipe[0], inPipe[1]}) ::close(fd);
        throw EEmbeddedServerError(std::string("fork: ") + std::strerror(errno));
    }
    if (pid == 0) {
        ::dup2(inPipe[0], STDIN_FILENO);
        ::dup2(outPipe[1], STDOUT_FILENO);
        if (!options.logFile.empty()) {
            int log = ::open(options.logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (log >= 0) ::dup2(log, STDERR_FILENO);
        }
        ::execv(options.serverPath.c_str(), argv.data());
        _exit(127);
    }
    ::close(outPipe[1]);
    ::close(inPipe[0]);
    pid_ = pid;
    stdinFd_ = inPipe[1];
    stopTimeout_ = options.stopTimeout;

    // Read the server's standard output until it says where it listens.
    int outFd = outPipe[0];
    std::string buffer;
    const auto deadline = std::chrono::steady_clock::now() + options.startTimeout;
    std::string lastLine;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::close(outFd);
            Stop();
            throw EEmbeddedServerError("O servidor de aplicação não respondeu a tempo ao iniciar");
        }
        pollfd p{outFd, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue;
        char chunk[512];
        ssize_t n = ::read(outFd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(outFd);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            CloseFd(stdinFd_);
            std::string why = WIFEXITED(status) ? "saiu com o código " + std::to_string(WEXITSTATUS(status))
                                                : "terminou por um sinal";
            throw EEmbeddedServerError("O servidor de aplicação " + why + " ao iniciar" +
                                       (lastLine.empty() ? std::string() : ": " + lastLine));
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
        std::size_t nl;
        while ((nl = buffer.find('\n')) != std::string::npos) {
            std::string line = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            if (ParseListening(line, host_, port_)) {
                // Keep draining the server's output in the background so a
                // chatty server never blocks on a full pipe.
                std::thread([outFd] {
                    char sink[512];
                    while (::read(outFd, sink, sizeof sink) > 0) {
                    }
                    ::close(outFd);
                }).detach();
                options_ = options;
                restartable_ = true;
                return;
            }
            if (!line.empty()) lastLine = line;
        }
    }
}

TEmbeddedRestart TEmbeddedServer::RestartIfExited(std::string* reason) {
    if (!restartable_ || pid_ <= 0) return TEmbeddedRestart::None;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == 0 || (r < 0 && errno == EINTR)) return TEmbeddedRestart::None;
    // Gone: reaped now (or not our child any more).
    pid_ = -1;
    CloseFd(stdinFd_);
    TEmbeddedServerOptions again = options_;
    again.port = port_;
    try {
        Start(again);
        return TEmbeddedRestart::Restarted;
    } catch (const EEmbeddedServerError&) {
        // The port may have been taken meanwhile: once more on a free one.
    }
    again.port = 0;
    try {
        Start(again);
        return TEmbeddedRestart::Restarted;
    } catch (const EEmbeddedServerError& e) {
        if (reason) *reason = e.what();
    }
    restartable_ = false;
    return TEmbeddedRestart::Failed;
}

void TEmbeddedServer::Stop() {
    restartable_ = false;
    if (pid_ <= 0) {
        CloseFd(stdinFd_);
        return;
    }
    ::kill(pid_, SIGTERM);
    CloseFd(stdinFd_);
    const auto deadline = std::chrono::steady_clock::now() + stopTimeout_;
    int status = 0;
    for (;;) {
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_ || (r < 0 && errno != EINTR)) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    port_ = 0;
}

std::string LogTail(const std::string& path, std::size_t maxBytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    std::string text;
    if (::fseeko(f, 0, SEEK_END) == 0) {
        const off_t size = ::ftello(f);
        const off_t from = size > static_cast<off_t>(maxBytes) ? size - static_cast<off_t>(maxBytes) : 0;
        if (size >= 0 && ::fseeko(f, from, SEEK_SET) == 0) {
            text.resize(static_cast<std::size_t>(size - from));
            text.resize(std::fread(text.data(), 1, text.size(), f));
        }
    }
    std::fclose(f);
    return text;
}

std::string LastLogLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    const std::size_t nl = text.rfind('\n');
    return nl == std::string::npos ? text : text.substr(nl + 1);
}

}  // namespace hlv
