// The lock's wait set short for one test, and back to what it was afterwards.
#pragma once

#include <chrono>

#include "db/LockWait.h"

namespace testfiles {

class ShortLockWait {
public:
    explicit ShortLockWait(std::chrono::milliseconds wait) : m_before(hoardex::lockWait()) {
        hoardex::setLockWait(wait);
    }
    ~ShortLockWait() { hoardex::setLockWait(m_before); }
    ShortLockWait(const ShortLockWait&) = delete;
    ShortLockWait& operator=(const ShortLockWait&) = delete;

private:
    std::chrono::milliseconds m_before;
};

} // namespace testfiles
