#pragma once
// A fixed pool of worker threads, each owning one request session (and so
// one storage connection) for its whole life.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "server/net/RequestSession.h"

namespace hlv::server {

class WorkerPool {
public:
    // Starts `workers` threads and waits until each has made its session;
    // throws the first failure (after stopping the others).
    WorkerPool(std::size_t workers, const SessionFactory& factory);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs `job` on some worker with that worker's session.
    void Post(std::function<void(IRequestSession&)> job);
    // Runs the jobs already posted, then ends the threads. Idempotent.
    void Stop();

private:
    void Run(const SessionFactory& factory);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ready_;
    std::deque<std::function<void(IRequestSession&)>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t started_ = 0;
    std::exception_ptr startError_;
    bool stopping_ = false;
};

}  // namespace hlv::server
