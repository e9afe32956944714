#include "server/net/WorkerPool.h"

#include "server/base/Log.h"

namespace hlv::server {

WorkerPool::WorkerPool(std::size_t workers, const SessionFactory& factory) {
    if (workers == 0) workers = 1;
    for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this, &factory] { Run(factory); });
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
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkerPool::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

void WorkerPool::Run(const SessionFactory& factory) {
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
    for (;;) {
        std::function<void(IRequestSession&)> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping, and nothing left to run
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            job(*session);
        } catch (const std::exception& e) {
            LogLine(std::string("worker: unexpected failure: ") + e.what());
        }
    }
}

}  // namespace hlv::server
