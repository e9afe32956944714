#pragma once
// A fixed-answer server on the loopback, for the benchmarks' raw round trips:
// the floor under any request/answer protocol that moves the same bytes. The
// client side is the tests' line connection (tests/support/LoopbackLines.h).

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/LoopbackLines.h"

namespace hlv::bench {

// Accepts `connections` connections, each served by a thread of its own (a
// multi-threaded echo server: the machine's own limit for a load of many
// clients), and answers each connection's lines in turn with the given lines
// (cycling through them), without reading what they ask.
class TRawLineServer {
public:
    explicit TRawLineServer(std::vector<std::string> answers, int connections = 1) : answers_(std::move(answers)) {
        for (auto& a : answers_) a += "\n";
        thread_ = std::thread([this, connections] {
            std::vector<std::thread> served;
            while (static_cast<int>(served.size()) < connections) {
                auto conn = listener_.Accept(std::chrono::seconds(1));
                if (conn) served.emplace_back([this, c = std::move(*conn)]() mutable { Serve(c); });
            }
            for (auto& t : served) t.join();
        });
    }
    ~TRawLineServer() { thread_.join(); }
    TRawLineServer(const TRawLineServer&) = delete;
    TRawLineServer& operator=(const TRawLineServer&) = delete;

    int Port() const { return listener_.Port(); }

private:
    void Serve(hlv::test::LineConnection& conn) {
        std::size_t next = 0;  // this connection's own turn in the answers
        try {
            for (;;) {
                if (conn.ReadLine())
                    conn.SendRaw(answers_[next++ % answers_.size()]);
                else if (conn.Closed())
                    break;
            }
        } catch (const std::runtime_error&) {
            // the client went away
        }
    }

    std::vector<std::string> answers_;
    hlv::test::LoopbackListener listener_;
    std::thread thread_;
};

}  // namespace hlv::bench
