// The worker pool: every part runs once, per-worker scratch is never shared, failures come back.
#include "db/WorkerPool.h"

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using hoardex::WorkerPool;

// Each worker number has its own counter in `inside`, raised when a part starts and lowered when
// it ends. If fetch_add returns anything but 0, another part is still running under the same
// number, and both would be using one scratch area.
TEST(WorkerPool, RunsEveryPartOnceWithItsOwnWorkerScratch) {
    for (const unsigned threads : {1u, 2u, 4u, 7u}) {
        WorkerPool pool(threads);
        ASSERT_EQ(pool.threads(), threads);
        // With 0 parts the body must not run at all, since `runs` is then empty and has no index
        // to touch. With 1 or 3 parts, the larger pools have more threads than work.
        for (const std::size_t parts : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
            std::vector<std::atomic<int>> runs(parts);
            std::vector<std::atomic<int>> inside(threads); // parts running now, per worker number
            std::atomic<bool> shared{false};
            pool.run(parts, [&](std::size_t index, unsigned worker) {
                ASSERT_LT(worker, threads);
                if (inside[worker].fetch_add(1) != 0)
                    shared = true;
                runs[index].fetch_add(1);
                inside[worker].fetch_sub(1);
            });
            for (std::size_t i = 0; i < parts; ++i)
                EXPECT_EQ(runs[i].load(), 1) << threads << " threads, " << parts << " parts, part " << i;
            EXPECT_FALSE(shared) << "two parts ran at once with one worker's scratch";
        }
    }
}

TEST(WorkerPool, RethrowsTheLowestFailingPartAfterTheOthersReturn) {
    WorkerPool pool(4);
    std::atomic<bool> laterThrew{false};
    std::atomic<int> running{0};
    // Starts at -1 so that the final check against 0 also fails when the catch block is never
    // reached.
    int runningAtCatch = -1;
    try {
        pool.run(64, [&](std::size_t index, unsigned) {
            ++running;
            // Part 5 spins until part 9 has thrown, so the two must be in progress on different
            // threads. A pool that ran the parts one after another in index order would hang here.
            if (index == 5) {
                // Fails only after part 9 has: the exception that comes back is still part 5's.
                while (!laterThrew)
                    std::this_thread::yield();
                --running;
                throw std::runtime_error("part 5");
            }
            if (index == 9) {
                // The count goes down before the throw, as on each other way out of the body. A
                // count above 0 in the catch block therefore means that run() came back while a
                // part was still working.
                --running;
                laterThrew = true;
                throw std::runtime_error("part 9");
            }
            --running;
        });
        ADD_FAILURE() << "no exception came back";
    } catch (const std::runtime_error& e) {
        runningAtCatch = running.load();
        EXPECT_STREQ(e.what(), "part 5");
    }
    EXPECT_EQ(runningAtCatch, 0);

    // The pool still works after a failed job.
    std::atomic<int> total{0};
    pool.run(10, [&](std::size_t, unsigned) { ++total; });
    EXPECT_EQ(total.load(), 10);
}

TEST(WorkerPool, RunInsideAPartRunsInThatThread) {
    WorkerPool pool(3);
    std::atomic<int> inner{0};
    // The outer body calls run() on the very pool that is executing it, so waiting there for a
    // free worker could block for good. Six outer parts of five inner ones give the 30 expected
    // below.
    pool.run(6, [&](std::size_t, unsigned) { pool.run(5, [&](std::size_t, unsigned) { ++inner; }); });
    EXPECT_EQ(inner.load(), 30);
}

TEST(WorkerPool, CountsAtLeastOneCore) {
    EXPECT_GE(WorkerPool::availableCores(), 1u);
    EXPECT_EQ(WorkerPool::shared().threads(), WorkerPool::availableCores());
}

} // namespace
