#pragma once
// One event loop: a thread with its own request session (so its own storage
// connection) that reads, runs and answers the calls of the connections
// given to it, with one periodic sweep for their timeouts.
//
// The loop waits on its own level-triggered epoll set. A call that arrives
// whole costs the loop one epoll_wait (shared by every connection ready at
// that moment), one recv and one send: a connection's interest in the epoll
// set changes only when it must wait for something else than a request (an
// answer that did not go out at once, a call run by a long-call worker), and
// the timeouts are kept by the sweep, which is the epoll_wait's own timeout.

#include <openssl/ssl.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/net/Connection.h"

namespace hlv::server {

class EventLoop : public ILoopIo {
public:
    // Starts the thread and waits until it has made its session; throws the
    // factory's failure. `closed` is called on this loop's thread when one of
    // its connections has closed.
    EventLoop(const ServerConfig& config, const SessionFactory& factory, WorkerPool& longCalls, LineBudget& budget,
              SSL_CTX* tls, std::function<void(std::uint64_t id)> closed);
    ~EventLoop() override;
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // From any thread: serves the connected socket (the loop owns it from
    // now on), or refuses it with `refusal`.
    void Adopt(int fd, std::uint64_t id, std::string peer, std::string refusal);
    // From any thread: every connection finishes its call under way and closes.
    void Shutdown();
    // Ends the thread (its connections must be closed). Idempotent.
    void Stop();

    // ILoopIo
    void Post(std::function<void()> job) override;
    void Later(std::function<void()> job) override;
    bool Watch(int fd, std::uint64_t id, std::uint32_t events, std::uint32_t& current) override;

private:
    void Run();
    void RunPosted();
    void Sweep();

    const ServerConfig& config_;
    WorkerPool& longCalls_;
    LineBudget& budget_;
    SSL_CTX* tls_;
    std::function<void(std::uint64_t)> closed_;

    int epoll_ = -1;
    int wake_ = -1;  // eventfd: something was posted from another thread

    std::mutex mutex_;
    std::vector<std::function<void()>> posted_;  // under mutex_
    std::vector<std::function<void()>> later_;   // loop thread only: after this round's events

    std::unique_ptr<IRequestSession> session_;
    std::optional<ConnectionEnv> env_;
    std::unordered_map<std::uint64_t, std::shared_ptr<Connection>> connections_;  // loop thread only
    bool stopping_ = false;
    bool ending_ = false;

    std::exception_ptr startError_;
    std::thread thread_;
};

}  // namespace hlv::server
