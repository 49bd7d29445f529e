// A few std::thread workers that run the parts of one job beside the calling thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace hoardex {

// The work of a search or a load is cut into parts; run() hands them out to the workers and to
// the calling thread, and returns when every part has run. Whatever order the parts finish in,
// a caller that keeps each part's result in a slot of its own and joins the slots in part order
// gets exactly what one thread would have made.
class WorkerPool {
public:
    // `threads` counts the calling thread: a pool of 1 starts no thread and runs every part in
    // the caller. A thread the system will not start (no room for its stack) is done without.
    explicit WorkerPool(unsigned threads = availableCores()) {
        const unsigned count = std::max(threads, 1u);
        try {
            m_workers.reserve(count - 1);
            for (unsigned worker = 1; worker < count; ++worker)
                m_workers.emplace_back([this, worker] { serve(worker); });
        } catch (const std::exception&) {
            // bad_alloc or system_error: the threads that started serve, the caller does the rest.
        }
    }
    // The workers are told to stop and joined; no job is running then, since run() blocks. A flag
    // under the mutex and plain threads rather than jthreads and their stop tokens: the stop
    // tokens' wake-ups were lost, and memory freed twice, under MinGW's threads.
    ~WorkerPool() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_workers)
            t.join();
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // How many threads run parts, the caller included.
    unsigned threads() const { return static_cast<unsigned>(m_workers.size()) + 1; }

    // Calls part(index, worker) once for every index in [0, parts), handing the indexes out in
    // increasing order, and returns when all calls have returned. `worker` is below threads() and
    // is the same for every part one thread runs, so a part may use scratch kept per worker.
    // Parts must not wait for one another: there may be fewer threads than parts.
    // When a part throws, the parts not yet started are skipped and the exception of the lowest
    // index that threw is rethrown here, after every started part has returned.
    // A run() from inside a part, or while another thread's run() holds the pool, waits for none:
    // the first runs its parts in its own thread; the second waits its turn.
    template <class Part> void run(std::size_t parts, Part&& part) {
        using Fn = std::remove_reference_t<Part>;
        Job job;
        job.parts = parts;
        job.context = const_cast<void*>(static_cast<const void*>(&part));
        job.call = [](void* context, std::size_t index, unsigned worker) {
            (*static_cast<Fn*>(context))(index, worker);
        };
        if (parts == 0)
            return;
        if (m_workers.empty() || parts == 1 || t_inPart) {
            work(job, 0);
            rethrow(job);
            return;
        }
        const std::lock_guard oneJob(m_runMutex);
        {
            const std::lock_guard lock(m_mutex);
            m_job = &job;
            ++m_generation;
        }
        m_wake.notify_all();
        work(job, 0);
        {
            std::unique_lock lock(m_mutex);
            m_job = nullptr; // a worker that wakes from now on finds nothing to do
            m_idle.wait(lock, [this] { return m_busy == 0; });
        }
        rethrow(job);
    }

    // The cores this process may run on: its affinity mask where the system tells it (which is
    // what taskset sets), else the hardware's count; at least 1.
    static unsigned availableCores() {
#if defined(__linux__)
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0) {
            const int count = CPU_COUNT(&set);
            if (count > 0)
                return static_cast<unsigned>(count);
        }
#endif
        return std::max(std::thread::hardware_concurrency(), 1u);
    }

    // One pool for the whole process, with a thread for each available core, made at first use.
    static WorkerPool& shared() {
        static WorkerPool pool;
        return pool;
    }

private:
    struct Job {
        void (*call)(void* context, std::size_t index, unsigned worker) = nullptr;
        void* context = nullptr;
        std::size_t parts = 0;
        std::atomic<std::size_t> next{0};
        std::atomic<bool> failed{false};
        std::mutex errorMutex;
        std::exception_ptr error;
        std::size_t errorIndex = 0;
    };

    static void work(Job& job, unsigned worker) {
        const bool outer = !t_inPart;
        t_inPart = true;
        for (;;) {
            const std::size_t index = job.next.fetch_add(1, std::memory_order_relaxed);
            if (index >= job.parts || job.failed.load(std::memory_order_relaxed))
                break;
            try {
                job.call(job.context, index, worker);
            } catch (...) {
                const std::lock_guard lock(job.errorMutex);
                if (!job.error || index < job.errorIndex) {
                    job.error = std::current_exception();
                    job.errorIndex = index;
                }
                job.failed.store(true, std::memory_order_relaxed);
            }
        }
        if (outer)
            t_inPart = false;
    }

    static void rethrow(Job& job) {
        if (job.error)
            std::rethrow_exception(job.error);
    }

    void serve(unsigned worker) {
        std::uint64_t seen = 0;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stopping || m_generation != seen; });
            if (m_stopping)
                return;
            seen = m_generation;
            Job* job = m_job;
            if (!job)
                continue;
            ++m_busy;
            lock.unlock();
            work(*job, worker);
            lock.lock();
            if (--m_busy == 0)
                m_idle.notify_all();
        }
    }

    static inline thread_local bool t_inPart = false;

    std::mutex m_runMutex; // one job at a time
    std::mutex m_mutex;    // guards m_job, m_generation, m_busy and m_stopping
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    Job* m_job = nullptr;
    std::uint64_t m_generation = 0;
    unsigned m_busy = 0; // workers inside the current job
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

} // namespace hoardex
