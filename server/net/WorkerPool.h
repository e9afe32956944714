#pragma once
// A fixed pool of worker threads, each owning one request session (and so
// one storage connection) for its whole life. Changes are run in groups: one
// worker at a time takes every change waiting and hands them to its session
// together (which may commit them as one), so that while one group commits,
// the next one gathers. A change goes to the worker that ran the last group
// when it is free: its connection still holds the pages the last commit
// wrote, where another connection would read them all again from the file
// (SQLite drops a connection's cached pages when another one has written).
// A worker is woken only when there is a job for it. After a group, its
// worker keeps looking for the next job a moment (kLinger) before it sleeps:
// a client that sends its changes one after the other then finds it awake,
// without the wake-up of a sleeping thread in each change's round trip.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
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
    // How long the worker of the last group stays awake for the next job:
    // about a loopback round trip and a client's turn, with room to spare.
    static constexpr std::chrono::microseconds kLinger{300};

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

    // A worker's own wake-up, so that a job can go to the worker it suits.
    struct Worker {
        std::condition_variable wake;
        bool idle = false;     // waiting, and not yet woken for a job
        bool lingers = false;  // awake after its group, looking for the next job
        bool forChange = false;  // woken for a change, as the last group's worker
    };

    void Run(std::size_t self, const SessionFactory& factory);
    // The first job worker `self` may take now, or end(); under the lock.
    // Changes only while no group runs, and not when the last group's
    // worker, awake or woken for one, is on its way to take them.
    std::deque<Job>::iterator Takeable(std::size_t self);
    // The idle worker to wake for a job just queued (`change`: a change, which
    // goes to the last group's worker first; another job goes elsewhere
    // first, to leave that worker free), no longer idle; nullptr when every
    // worker is busy (each looks for jobs before it waits). Under the lock;
    // the caller notifies it after letting the lock go.
    Worker* PickFor(bool change);
    // The same for the first job some worker may take now, if any; under the lock.
    Worker* PickForWaiting();
    // Wakes every worker (stopping); under the lock.
    void WakeAll();
    void RunGroup(std::size_t self, IRequestSession& session, std::vector<Job> group);

    std::mutex mutex_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::size_t lastGroup_ = 0;  // the worker that ran the last group of changes
    std::condition_variable ready_;
    std::deque<Job> jobs_;
    std::atomic<std::size_t> queued_{0};  // jobs_.size(), for a lingering worker to look at without the lock
    std::vector<std::thread> threads_;
    std::size_t started_ = 0;
    std::exception_ptr startError_;
    bool stopping_ = false;
    bool grouping_ = false;  // a worker runs a group of changes
};

}  // namespace hlv::server
