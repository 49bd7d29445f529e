/*
 * Keeps the process-wide wait as one atomic millisecond count; relaxed order is enough, since no
 * other data is published through it.
 */
#include "db/LockWait.h"

#include <atomic>

namespace hoardex {

namespace {
std::atomic<std::chrono::milliseconds::rep> g_lockWait{kLockWait.count()};
} // namespace

std::chrono::milliseconds lockWait() {
    return std::chrono::milliseconds(g_lockWait.load(std::memory_order_relaxed));
}

void setLockWait(std::chrono::milliseconds wait) {
    g_lockWait.store(wait.count(), std::memory_order_relaxed);
}

} // namespace hoardex
