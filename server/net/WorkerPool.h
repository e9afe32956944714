#pragma once
// A fixed pool of worker threads, each owning one request session (and so
// one storage connection) for its whole life. Changes are run in groups: one
// worker at a time takes every change waiting and hands them to its session
// together (which may commit them as one), so that while one group commits,
// the next one gathers.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/net/RequestSession.h"

namespace hlv::server {

class WorkerPool {
public:
    // Gets a change's answer (nullopt: nothing to answer), on the worker's thread.
    using WriteDone = std::function<void(std::optional<std::string> answer)>;

    // Most changes of one group: bounds how long the first of them waits.
    static constexpr std::size_t kMaxGroup = 64;

    // Starts `workers` threads and waits until each has made its session;
    // throws the first failure (after stopping the others).
    WorkerPool(std::size_t workers, const SessionFactory& factory);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs `job` on some worker with that worker's session.
    void Post(std::function<void(IRequestSession&)> job);
    // Runs a change line (LinePlace::Write) in the next group; `ctx` lives
    // until `done` has been called.
    void PostWrite(std::string line, rpc::CallContext& ctx, WriteDone done);
    // Runs the jobs already posted, then ends the threads. Idempotent.
    void Stop();

private:
    struct Job {
        std::function<void(IRequestSession&)> run;  // empty for a change
        std::string line;
        rpc::CallContext* ctx = nullptr;
        WriteDone done;
    };

    void Run(const SessionFactory& factory);
    // The first job a worker may take now (changes only while no group
    // runs), or end(); under the lock.
    std::deque<Job>::iterator Takeable();
    void RunGroup(IRequestSession& session, std::vector<Job> group);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ready_;
    std::deque<Job> jobs_;
    std::vector<std::thread> threads_;
    std::size_t started_ = 0;
    std::exception_ptr startError_;
    bool stopping_ = false;
    bool grouping_ = false;  // a worker runs a group of changes
};

}  // namespace hlv::server
