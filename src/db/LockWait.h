// How long an add, a replace and a load wait for another program's lock on the database file before they give up
// and say the file is busy.
#pragma once

#include <chrono>

namespace hoardex {

// Long enough for another program's add of a few objects to end, short enough that a waiting window is not
// taken for a hung one.
inline constexpr std::chrono::milliseconds kLockWait{2000};

// The wait in force in this process: kLockWait, unless a test has set another.
std::chrono::milliseconds lockWait();
// For tests, which hold a lock on purpose and need not sit out the whole wait each time. Any thread may call it;
// a wait already begun keeps the time it began with.
void setLockWait(std::chrono::milliseconds wait);

} // namespace hoardex
