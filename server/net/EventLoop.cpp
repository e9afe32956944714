#include "server/net/EventLoop.h"

#include <future>
#include <vector>

#include "server/base/Log.h"

namespace hlv::server {

EventLoop::EventLoop(const ServerConfig& config, const SessionFactory& factory, WorkerPool& longCalls,
                     LineBudget& budget, asio::ssl::context* tls, std::function<void(std::uint64_t)> closed)
    : config_(config), longCalls_(longCalls), budget_(budget), tls_(tls), closed_(std::move(closed)) {
    std::promise<void> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, &factory, &ready] {
        try {
            session_ = factory();
        } catch (...) {
            ready.set_exception(std::current_exception());
            return;
        }
        env_.emplace(ConnectionEnv{config_, *session_, longCalls_, budget_, tls_, [this](std::uint64_t id) {
                                       // Dropped after the handler that closed it has returned.
                                       asio::post(io_, [this, id] {
                                           connections_.erase(id);
                                           closed_(id);
                                       });
                                   }});
        ready.set_value();
        Run();
    });
    try {
        started.get();
    } catch (...) {
        thread_.join();
        throw;
    }
    asio::post(io_, [this] { ArmSweep(); });
}

EventLoop::~EventLoop() { Stop(); }

void EventLoop::Adopt(asio::ip::tcp::socket socket, std::uint64_t id, std::string peer, std::string refusal) {
    auto conn = std::make_shared<Connection>(std::move(socket), id, std::move(peer), *env_);
    asio::post(io_, [this, conn, refusal = std::move(refusal)] {
        connections_.emplace(conn->Id(), conn);
        if (!refusal.empty()) conn->Reject(refusal);
        else if (stopping_) conn->Shutdown();
        else conn->Start();
    });
}

void EventLoop::Shutdown() {
    asio::post(io_, [this] {
        stopping_ = true;
        // Shutdown may close a connection at once; the map changes later.
        std::vector<std::shared_ptr<Connection>> open;
        for (auto& [id, c] : connections_) open.push_back(c);
        for (auto& c : open) c->Shutdown();
    });
}

void EventLoop::Stop() {
    if (!thread_.joinable()) return;
    asio::post(io_, [this] {
        ending_ = true;  // a sweep already due must not arm the next one
        sweep_.cancel();
        guard_.reset();
    });
    thread_.join();
}

void EventLoop::Run() {
    for (;;) {
        try {
            io_.run();
            break;
        } catch (const std::exception& e) {
            LogLine(std::string("event loop: ") + e.what());
        }
    }
    connections_.clear();
    session_.reset();
}

void EventLoop::ArmSweep() {
    sweep_.expires_after(config_.sweepInterval);
    sweep_.async_wait([this](const asio::error_code& ec) {
        if (ec || ending_) return;
        auto now = Connection::Clock::now();
        std::vector<std::shared_ptr<Connection>> all;
        all.reserve(connections_.size());
        for (auto& [id, c] : connections_) all.push_back(c);
        for (auto& c : all) c->Sweep(now);
        ArmSweep();
    });
}

}  // namespace hlv::server
