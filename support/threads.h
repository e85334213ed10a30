#pragma once

#include <utility>
#include <vector>

#include "support/completes.h"

// The C++ headers the ARM Windows DLLs build with (mingw's win32 thread
// model) have no std::thread; there every part of a job runs on the
// caller's thread.
#if defined(__linux__)
#include <sched.h>
#endif

#if defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)
#define TAMRIK_HAS_THREADS 0
#else
#define TAMRIK_HAS_THREADS 1
#include <thread>
#endif

namespace tamrik::detail {

// The processors the process may run on (tamrik::thread_count's 0): on
// Linux those its affinity allows (taskset, cgroup cpusets), elsewhere those
// the system reports.
inline int processor_count() noexcept {
#if TAMRIK_HAS_THREADS
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) return count;
    }
#endif
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n > 1024 ? 1024 : static_cast<int>(n);
#else
    return 1;
#endif
}

// Threads started for the parts of one job; all are joined by join() or at
// the end of the group's life.
class WorkerGroup {
public:
    WorkerGroup() = default;
    WorkerGroup(const WorkerGroup&) = delete;
    WorkerGroup& operator=(const WorkerGroup&) = delete;
    ~WorkerGroup() { join(); }

    // Runs work on a thread of its own. False when no thread could be had
    // (none exist here, or the system refused one): the caller then does
    // the work itself.
    template <class Work>
    bool start(Work&& work) noexcept {
#if TAMRIK_HAS_THREADS
        return completes([&] { threads_.emplace_back(std::forward<Work>(work)); });
#else
        (void)work;
        return false;
#endif
    }

    void join() noexcept {
#if TAMRIK_HAS_THREADS
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
#endif
    }

private:
#if TAMRIK_HAS_THREADS
    std::vector<std::thread> threads_;
#endif
};

}  // namespace tamrik::detail
