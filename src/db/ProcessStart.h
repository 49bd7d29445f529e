// What the process sets up once, before it touches a database file.
#pragma once

namespace hoardex {

// A write past the user's file size limit (ulimit -f) fails with EFBIG instead of killing the
// process with SIGXFSZ, so an add is taken back whole and a recovery reports it cannot finish.
// Called first thing in main, and by tests in their child processes.
void prepareProcess();

} // namespace hoardex
