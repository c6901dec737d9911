#include "downloader/engine/workerpool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Counts the tasks running at once, and the most seen.
struct Concurrency
{
    std::atomic<int> now{0};
    std::atomic<int> most{0};

    void Enter()
    {
        const int running = ++now;
        int seen = most.load();
        while (running > seen && !most.compare_exchange_weak(seen, running)) {
        }
    }
    void Leave() { --now; }
};

// wx sets up its thread bookkeeping when its first thread runs, with synchronisation that
// ThreadSanitizer cannot see. A crawl's first thread is its driver, started alone; here one
// thread runs alone first in the same way.
class WorkerPoolTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        WorkerPool first(1);
        first.Run(1, [](std::size_t) { return true; });
    }
};

TEST_F(WorkerPoolTest, RunsEveryTaskOnceWithAtMostItsThreadsAtOnceLevelAfterLevel)
{
    WorkerPool pool(3);
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{40}}) {
        std::vector<std::atomic<int>> runs(count);
        Concurrency concurrency;
        const bool completed = pool.Run(count, [&](std::size_t i) {
            concurrency.Enter();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++runs[i];
            concurrency.Leave();
            return true;
        });
        EXPECT_TRUE(completed);
        // Run returns only after every task has returned.
        EXPECT_EQ(concurrency.now.load(), 0);
        EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](const auto& n) { return n == 1; }))
            << count << " tasks";
        EXPECT_LE(concurrency.most.load(), 3);
        if (count == 40) {
            EXPECT_GT(concurrency.most.load(), 1) << "the tasks ran one at a time";
        }
    }
}

TEST_F(WorkerPoolTest, TaskReturningFalseStopsTheRun)
{
    WorkerPool pool(2);
    std::atomic<int> ran{0};
    const bool completed = pool.Run(1000, [&](std::size_t i) {
        ++ran;
        return i < 5;
    });
    EXPECT_FALSE(completed);
    // Tasks 0 to 5, and task 6 if the other thread took it meanwhile.
    EXPECT_LE(ran.load(), 7);
    // The next run starts afresh.
    std::atomic<int> next{0};
    EXPECT_TRUE(pool.Run(10, [&](std::size_t) { return ++next > 0; }));
    EXPECT_EQ(next.load(), 10);
}

} // namespace
