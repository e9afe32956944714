#pragma once
// A small TCP server for the connection tests: listens on 127.0.0.1 on an
// ephemeral port and runs a script on each accepted connection, one after
// the other, on its own thread.

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/LoopbackLines.h"

namespace hlv::test {

// One accepted connection as the server script sees it.
class TestConn {
public:
    TestConn(LineConnection conn, const std::atomic<bool>& stop) : conn_(std::move(conn)), stop_(stop) {}

    // The next line without "\n"; nullopt once the client closed or the
    // server is stopping.
    std::optional<std::string> ReadLine() {
        while (!stop_) {
            if (auto line = conn_.ReadLine(std::chrono::milliseconds(20))) return line;
            if (conn_.Closed()) return std::nullopt;
        }
        return std::nullopt;
    }
    void Write(const std::string& bytes) {
        try {
            conn_.SendRaw(bytes);
        } catch (const std::runtime_error&) {
            // the client went away: nothing more to say
        }
    }
    void WriteLine(const nlohmann::json& j) { Write(j.dump() + "\n"); }
    // Reads and drops everything until the client closes (a server that never answers).
    void WaitForClose() {
        while (ReadLine()) {
        }
    }
    void Close() { conn_.Close(); }

private:
    LineConnection conn_;
    const std::atomic<bool>& stop_;
};

class TestServer {
public:
    // script(connection, 0-based index of the connection)
    using Script = std::function<void(TestConn&, int)>;

    explicit TestServer(Script script) : script_(std::move(script)) { thread_ = std::thread([this] { Run(); }); }
    ~TestServer() {
        stop_ = true;
        thread_.join();
    }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int Port() const { return listener_.Port(); }
    int Connections() const { return accepted_; }

private:
    void Run() {
        while (!stop_) {
            auto conn = listener_.Accept(std::chrono::milliseconds(20));
            if (!conn) continue;
            TestConn c(std::move(*conn), stop_);
            script_(c, accepted_++);
        }
    }

    Script script_;
    LoopbackListener listener_;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

// Handles JSON-RPC requests one line at a time until the client closes.
// answer(request) returns the whole response object, or null to stay silent
// (and then waits for the client to go away).
inline void ServeJsonRpc(TestConn& conn, const std::function<nlohmann::json(const nlohmann::json&)>& answer) {
    while (auto line = conn.ReadLine()) {
        nlohmann::json response = answer(nlohmann::json::parse(*line));
        if (response.is_null()) {
            conn.WaitForClose();
            return;
        }
        conn.WriteLine(response);
    }
}

inline nlohmann::json ResultFor(const nlohmann::json& request, nlohmann::json result) {
    return {{"jsonrpc", "2.0"}, {"id", request["id"]}, {"result", std::move(result)}};
}

inline nlohmann::json ModuleList(const nlohmann::json& request, std::vector<std::string> modules) {
    return ResultFor(request, modules);
}

}  // namespace hlv::test
