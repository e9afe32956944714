#include "server/net/EventLoop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <system_error>

#include "server/base/Log.h"

namespace hlv::server {

namespace {

// The epoll data of the loop's own eventfd; connections are numbered from 1.
constexpr std::uint64_t kWakeId = 0;
constexpr int kEventsPerWait = 256;

std::system_error SystemError(const char* what) { return std::system_error(errno, std::generic_category(), what); }

// Runs one piece of the loop's work; what it throws is logged and the loop goes on.
template <class F>
void Guarded(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        LogLine(std::string("event loop: ") + e.what());
    }
}

}  // namespace

EventLoop::EventLoop(const ServerConfig& config, const SessionFactory& factory, WorkerPool& longCalls,
                     LineBudget& budget, SSL_CTX* tls, std::function<void(std::uint64_t)> closed)
    : config_(config), longCalls_(longCalls), budget_(budget), tls_(tls), closed_(std::move(closed)) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) throw SystemError("epoll_create1");
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeId;
    if (wake_ < 0 || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev) != 0) {
        auto error = SystemError("eventfd");
        if (wake_ >= 0) ::close(wake_);
        ::close(epoll_);
        throw error;
    }
    std::promise<void> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, &factory, &ready] {
        try {
            session_ = factory();
        } catch (...) {
            ready.set_exception(std::current_exception());
            return;
        }
        env_.emplace(ConnectionEnv{config_, *session_, longCalls_, budget_, tls_, *this, [this](std::uint64_t id) {
                                       // Dropped after the work that closed it has returned.
                                       Later([this, id] {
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
        ::close(wake_);
        ::close(epoll_);
        throw;
    }
}

EventLoop::~EventLoop() {
    Stop();
    ::close(wake_);
    ::close(epoll_);
}

void EventLoop::Adopt(int fd, std::uint64_t id, std::string peer, std::string refusal) {
    // Made here, so that the socket is closed with it should the loop never run the job.
    auto conn = std::make_shared<Connection>(fd, id, std::move(peer), *env_);
    Post([this, conn, refusal = std::move(refusal)] {
        connections_.emplace(conn->Id(), conn);
        if (!refusal.empty()) conn->Reject(refusal);
        else if (stopping_) conn->Shutdown();
        else conn->Start();
    });
}

void EventLoop::Shutdown() {
    Post([this] {
        stopping_ = true;
        // Closing takes a connection out of the map only later.
        for (auto& [id, c] : connections_) c->Shutdown();
    });
}

void EventLoop::Stop() {
    if (!thread_.joinable()) return;
    Post([this] { ending_ = true; });
    thread_.join();
}

void EventLoop::Post(std::function<void()> job) {
    bool wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wake = posted_.empty();
        posted_.push_back(std::move(job));
    }
    // One wake-up for whatever is posted until the loop takes the jobs.
    if (wake) {
        std::uint64_t one = 1;
        while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
}

void EventLoop::Later(std::function<void()> job) { later_.push_back(std::move(job)); }

bool EventLoop::Watch(int fd, std::uint64_t id, std::uint32_t events, std::uint32_t& current) {
    if (events == current) return true;
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = id;
    int op = current == 0 ? EPOLL_CTL_ADD : events == 0 ? EPOLL_CTL_DEL : EPOLL_CTL_MOD;
    if (::epoll_ctl(epoll_, op, fd, &ev) != 0) return false;
    current = events;
    return true;
}

void EventLoop::RunPosted() {
    std::uint64_t count;
    while (::read(wake_, &count, sizeof count) < 0 && errno == EINTR) {
    }
    std::vector<std::function<void()>> jobs;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs.swap(posted_);
    }
    for (auto& job : jobs) Guarded(job);
}

// Each round: one epoll_wait for every connection ready now (it waits at
// most until the next sweep, and not at all when work is left from the last
// round), what other threads posted, the connections' events, the work put
// off to after the events, and the sweep when it is due.
void EventLoop::Run() {
    using Clock = Connection::Clock;
    epoll_event events[kEventsPerWait];
    Clock::time_point nextSweep = Clock::now() + config_.sweepInterval;
    std::vector<std::function<void()>> later;
    while (!ending_) {
        int timeout = 0;
        if (later_.empty()) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(nextSweep - Clock::now()).count();
            timeout = left > 0 ? static_cast<int>(left) : 0;
        }
        int n = ::epoll_wait(epoll_, events, kEventsPerWait, timeout);
        if (n < 0) {
            if (errno != EINTR) LogLine(std::string("event loop: epoll_wait: ") + std::strerror(errno));
            n = 0;
        }
        // What other threads posted first: a long call's answer, sent by its
        // worker, lets its connection read the next request of this round.
        for (int i = 0; i < n; ++i)
            if (events[i].data.u64 == kWakeId) RunPosted();
        for (int i = 0; i < n; ++i) {
            std::uint64_t id = events[i].data.u64;
            if (id == kWakeId) continue;
            // A connection closed earlier in this round is still in the map.
            auto it = connections_.find(id);
            if (it != connections_.end()) Guarded([&] { it->second->OnReady(); });
        }
        // Only what was put off so far: a connection that yields its turn
        // again waits for the next round, after the others' events.
        later.swap(later_);
        for (auto& job : later) Guarded(job);
        later.clear();
        Clock::time_point now = Clock::now();
        if (now >= nextSweep) {
            Sweep();
            nextSweep = now + config_.sweepInterval;
        }
    }
    later_.clear();
    connections_.clear();
    session_.reset();
}

void EventLoop::Sweep() {
    auto now = Connection::Clock::now();
    // A sweep may close connections; they leave the map only later.
    for (auto& [id, c] : connections_) c->Sweep(now);
}

}  // namespace hlv::server
