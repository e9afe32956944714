#include "server/net/WorkerPool.h"

#include <thread>
#include <utility>

#include "server/base/Log.h"

namespace hlv::server {

WorkerPool::WorkerPool(std::size_t workers, const SessionFactory& factory) {
    if (workers == 0) workers = 1;
    for (std::size_t i = 0; i < workers; ++i) workers_.push_back(std::make_unique<Worker>());
    for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this, i, &factory] { Run(i, factory); });
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return started_ == workers; });
    if (startError_) {
        lock.unlock();
        Stop();
        std::rethrow_exception(startError_);
    }
}

WorkerPool::~WorkerPool() { Stop(); }

void WorkerPool::Post(std::function<void(IRequestSession&)> job) {
    Worker* woken = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(Job{std::move(job), {}, nullptr, {}});
        queued_ = jobs_.size();
        woken = PickFor(false);
    }
    if (woken) woken->wake.notify_one();
}

void WorkerPool::PostWrite(std::string line, rpc::CallContext& ctx, WriteDone done) {
    Worker* woken = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(Job{{}, std::move(line), &ctx, std::move(done)});
        queued_ = jobs_.size();
        // While a group runs, its worker wakes one for the changes that came
        // meanwhile; the last group's worker, awake still, takes it itself.
        if (!grouping_ && !workers_[lastGroup_]->lingers) woken = PickFor(true);
    }
    if (woken) woken->wake.notify_one();
}

WorkerPool::Worker* WorkerPool::PickFor(bool change) {
    Worker* pick = nullptr;
    const std::size_t n = workers_.size();
    for (std::size_t k = 0; k < n && !pick; ++k) {
        // A change tries the last group's worker first; another job tries it last.
        std::size_t i = change ? (lastGroup_ + k) % n : (lastGroup_ + 1 + k) % n;
        if (workers_[i]->idle) pick = workers_[i].get();
    }
    // None idle: a busy worker looks for jobs before it waits again.
    if (pick) {
        pick->idle = false;
        pick->forChange = change && pick == workers_[lastGroup_].get();
    }
    return pick;
}

WorkerPool::Worker* WorkerPool::PickForWaiting() {
    for (const Job& j : jobs_)
        if (j.run || !grouping_) return PickFor(!j.run);
    return nullptr;
}

void WorkerPool::WakeAll() {
    for (auto& w : workers_) {
        w->idle = false;
        w->wake.notify_one();
    }
}

void WorkerPool::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        WakeAll();
    }
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

std::deque<WorkerPool::Job>::iterator WorkerPool::Takeable(std::size_t self) {
    // A change waits for the last group's worker when that one is on its way to it.
    const Worker& last = *workers_[lastGroup_];
    const bool changes = !grouping_ && (self == lastGroup_ || !(last.lingers || last.forChange));
    for (auto it = jobs_.begin(); it != jobs_.end(); ++it)
        if (it->run || changes) return it;
    return jobs_.end();
}

void WorkerPool::RunGroup(std::size_t self, IRequestSession& session, std::vector<Job> group) {
    std::vector<rpc::WriteCall> calls;
    calls.reserve(group.size());
    for (const Job& j : group) calls.push_back(rpc::WriteCall{j.line, j.ctx});
    try {
        session.HandleWrites(calls);
    } catch (const std::exception& e) {
        // Nothing is answered as done: a change the session did not finish
        // is an internal error to its client.
        LogLine(std::string("worker: unexpected failure in a group of changes: ") + e.what());
        for (auto& c : calls) c.answer = rpc::ErrorLine(rpc::kInternalError, "Internal error");
    }
    Worker* woken = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        grouping_ = false;
        lastGroup_ = self;
        // The changes that came meanwhile are the next group, on another
        // worker while this one hands the answers back (or on this one after).
        // Stopping, the workers that waited for this group may now end.
        if (stopping_) WakeAll();
        else if (Takeable(self) != jobs_.end()) woken = PickFor(false);
    }
    if (woken) woken->wake.notify_one();
    for (std::size_t i = 0; i < group.size(); ++i) {
        try {
            group[i].done(std::move(calls[i].answer));
        } catch (const std::exception& e) {
            LogLine(std::string("worker: an answer could not be handed back: ") + e.what());
        }
    }
}

void WorkerPool::Run(std::size_t self, const SessionFactory& factory) {
    std::unique_ptr<IRequestSession> session;
    {
        std::exception_ptr error;
        try {
            session = factory();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (error && !startError_) startError_ = error;
        ++started_;
        ready_.notify_all();
        if (error) return;
    }
    bool afterGroup = false;
    for (;;) {
        Job job;
        std::vector<Job> group;
        Worker* other = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            Worker& me = *workers_[self];
            auto next = jobs_.end();
            for (;;) {
                next = Takeable(self);
                if (next != jobs_.end() || (stopping_ && jobs_.empty())) break;
                if (std::exchange(afterGroup, false) && !stopping_) {
                    // Awake a moment for the next change of a client that
                    // sends them one after the other; a job queued meanwhile
                    // wakes nobody (PostWrite), and is found below.
                    me.lingers = true;
                    lock.unlock();
                    const auto until = std::chrono::steady_clock::now() + kLinger;
                    while (queued_.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
                    lock.lock();
                    me.lingers = false;
                    continue;
                }
                me.idle = true;
                me.forChange = false;
                me.wake.wait(lock);
            }
            me.idle = false;
            me.forChange = false;
            afterGroup = false;
            if (next == jobs_.end()) return;  // stopping, and nothing left to run
            if (next->run) {
                job = std::move(*next);
                jobs_.erase(next);
                queued_ = jobs_.size();
            } else {
                // This worker takes every change waiting (up to the most of one group).
                grouping_ = true;
                for (auto it = next; it != jobs_.end() && group.size() < kMaxGroup;) {
                    if (it->run) {
                        ++it;
                        continue;
                    }
                    group.push_back(std::move(*it));
                    it = jobs_.erase(it);
                }
                queued_ = jobs_.size();
            }
            // What this worker leaves may have woken nobody (it came while
            // this one was awake for it, or waited for it).
            other = PickForWaiting();
        }
        if (other) other->wake.notify_one();
        if (!group.empty()) {
            RunGroup(self, *session, std::move(group));
            afterGroup = true;
            continue;
        }
        try {
            job.run(*session);
        } catch (const std::exception& e) {
            LogLine(std::string("worker: unexpected failure: ") + e.what());
        }
    }
}

}  // namespace hlv::server
