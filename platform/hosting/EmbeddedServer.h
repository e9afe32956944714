#pragma once
// Runs hlv-server as a child process on a free loopback port, for hosts that
// bring their own server (the desktop's demonstration mode, the script host).

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>
#include "platform/hosting/Export.h"

namespace hlv {

class HLV_HOSTING_API EEmbeddedServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HLV_HOSTING_API TEmbeddedServerOptions {
    std::string serverPath;               // the hlv-server executable
    std::vector<std::string> arguments;   // e.g. {"--db", FILE} or {"--demo", "--db", FILE}
    std::string logFile;                  // server's standard error goes here; empty: inherited
    std::chrono::milliseconds startTimeout{20000};
    std::chrono::milliseconds stopTimeout{10000};
    int port = 0;                         // the port to listen on; 0: one the system chooses
    // A log file past this size at a start is kept as logFile + ".1" (one
    // older log, replaced each time) and a new one begun, so a log that every
    // start appends to does not grow without end.
    std::uintmax_t logKeepBytes = 8u * 1024u * 1024u;
};

// What RestartIfExited found and did.
enum class TEmbeddedRestart {
    None,       // running, stopped on purpose, or given up after a failed start
    Restarted,  // it had exited; it runs again (Host(), Port() tell where)
    Failed      // it had exited and did not start again; not tried again
};

class HLV_HOSTING_API TEmbeddedServer {
public:
    TEmbeddedServer() = default;
    ~TEmbeddedServer();
    TEmbeddedServer(const TEmbeddedServer&) = delete;
    TEmbeddedServer& operator=(const TEmbeddedServer&) = delete;

    // Starts the server listening on 127.0.0.1 with a port chosen by the
    // system and waits until it says where it listens. Throws
    // EEmbeddedServerError with the reason (and the server's last words) when it
    // does not start in time or exits.
    void Start(const TEmbeddedServerOptions& options);
    // Asks the server to stop (SIGTERM), waits for it, and kills it when it
    // does not stop in time. Safe to call twice.
    void Stop();

    // When the server started by Start has exited on its own (crashed,
    // killed), starts it again with the same options, on the same port if
    // it is still free, else on one the system chooses. A start that fails
    // is reported once (the reason in *reason) and never retried, so a server
    // that dies at start (a damaged database) is not started again and again.
    // Cheap when the server runs: it only asks whether the child has exited.
    TEmbeddedRestart RestartIfExited(std::string* reason = nullptr);

    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    const std::string& Host() const { return host_; }
    int Port() const { return port_; }

    // The hlv-server found beside the running program (installed side by side,
    // or in the build tree's server folder), or empty.
    static std::string FindServerExecutable();

private:
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    std::string host_;
    int port_ = 0;
    std::chrono::milliseconds stopTimeout_{10000};
    TEmbeddedServerOptions options_;  // of the last successful Start
    bool restartable_ = false;        // started, not stopped on purpose, no failed restart
};

// The end of the server's log (at most maxBytes bytes, read from the end of
// the file, so a log grown over years costs no more than a short one), or
// empty when it cannot be read.
HLV_HOSTING_API std::string LogTail(const std::string& path, std::size_t maxBytes = 2000);

// The last line of `text` that holds something (a server's last words).
HLV_HOSTING_API std::string LastLogLine(std::string text);

}  // namespace hlv
