// The long-call workers: a lone writer's changes stay on one worker (whose
// connection keeps the pages they touch), other jobs go to another one, and
// the changes that come while a group runs make the next group, started on
// another worker while the first one is still handing its answers back.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <thread>
#include <mutex>
#include <vector>

#include "server/net/WorkerPool.h"

namespace hlv::server {
namespace {

using namespace std::chrono_literals;

// What the pool's sessions ran: which session, and how many changes at once.
struct Journal {
    std::mutex m;
    std::condition_variable changed;
    struct Entry {
        int session;
        std::size_t changes;  // 0: a job that is not a change
    };
    std::vector<Entry> entries;
    std::function<void()> inGroup;  // runs inside every group, before it ends

    void Add(Entry e) {
        {
            std::lock_guard<std::mutex> lock(m);
            entries.push_back(e);
        }
        changed.notify_all();
    }
    std::vector<Entry> Entries() {
        std::lock_guard<std::mutex> lock(m);
        return entries;
    }
};

class RecordingSession : public IRequestSession {
public:
    RecordingSession(Journal& j, int id) : j_(j), id_(id) {}
    int Id() const { return id_; }
    std::optional<std::string> Handle(std::string_view line, rpc::CallContext&) override { return std::string(line); }
    void HandleWrites(std::span<rpc::WriteCall> calls) override {
        j_.Add({id_, calls.size()});
        if (j_.inGroup) j_.inGroup();
        for (auto& c : calls) c.answer = "done " + std::string(c.line);
    }

private:
    Journal& j_;
    int id_;
};

struct Pool {
    Journal journal;
    std::atomic<int> made{0};
    WorkerPool pool{2, [this] { return std::make_unique<RecordingSession>(journal, made++); }};
    rpc::CallContext ctx;

    // One change, waited for; its answer.
    std::string Change(const std::string& line) {
        std::promise<std::string> answer;
        auto got = answer.get_future();
        pool.PostWrite(line, ctx, [&answer](std::optional<std::string> a) { answer.set_value(a.value_or("")); });
        EXPECT_EQ(got.wait_for(5s), std::future_status::ready) << line << " was never answered";
        return got.get();
    }
};

TEST(ServerWorkerPool, ALoneWritersChangesStayOnOneWorkerAndOtherJobsGoToAnother) {
    Pool p;
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(p.Change("c" + std::to_string(i)), "done c" + std::to_string(i));
        // Between changes the worker is idle again, as a lone writer finds it.
        std::this_thread::sleep_for(1ms);
    }
    auto changes = p.journal.Entries();
    ASSERT_EQ(changes.size(), 20u);
    for (const auto& e : changes) {
        EXPECT_EQ(e.session, changes.front().session) << "a lone writer's change moved to another worker";
        EXPECT_EQ(e.changes, 1u);
    }
    // Any other job leaves that worker free for the next change.
    std::promise<int> ranOn;
    auto job = ranOn.get_future();
    p.pool.Post([&](IRequestSession& s) { ranOn.set_value(dynamic_cast<RecordingSession&>(s).Id()); });
    ASSERT_EQ(job.wait_for(5s), std::future_status::ready);
    EXPECT_NE(job.get(), changes.front().session);
    EXPECT_EQ(p.Change("after"), "done after");
    EXPECT_EQ(p.journal.Entries().back().session, changes.front().session);
}

TEST(ServerWorkerPool, ChangesThatCameDuringAGroupRunAsTheNextGroupWhileTheFirstHandsItsAnswersBack) {
    Pool p;
    std::mutex m;
    std::condition_variable cv;
    bool firstInside = false, released = false;
    p.journal.inGroup = [&] {
        std::unique_lock<std::mutex> lock(m);
        if (firstInside) return;  // the later groups run through
        firstInside = true;
        cv.notify_all();
        cv.wait(lock, [&] { return released; });
    };
    std::vector<std::promise<std::string>> answers(6);
    std::vector<std::future<std::string>> got;
    for (auto& a : answers) got.push_back(a.get_future());
    // The first change's answer is handed back only once the next group has
    // run: were the next group left to the first worker, it would never run.
    std::promise<void> secondRan;
    auto second = secondRan.get_future();
    p.pool.PostWrite("first", p.ctx, [&](std::optional<std::string> a) {
        second.wait_for(5s);
        answers[0].set_value(a.value_or(""));
    });
    {
        std::unique_lock<std::mutex> lock(m);
        ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return firstInside; }));
    }
    for (std::size_t i = 1; i < answers.size(); ++i) {
        p.pool.PostWrite("later" + std::to_string(i), p.ctx, [&, i](std::optional<std::string> a) {
            answers[i].set_value(a.value_or(""));
            if (i + 1 == answers.size()) secondRan.set_value();
        });
    }
    {
        std::lock_guard<std::mutex> lock(m);
        released = true;
    }
    cv.notify_all();
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].wait_for(5s), std::future_status::ready) << "change " << i << " was never answered";
        EXPECT_EQ(got[i].get(), i == 0 ? "done first" : "done later" + std::to_string(i));
    }
    auto groups = p.journal.Entries();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].changes, 1u);
    EXPECT_EQ(groups[1].changes, 5u);  // every change that came meanwhile, in one group
    EXPECT_NE(groups[0].session, groups[1].session);
}

}  // namespace
}  // namespace hlv::server
