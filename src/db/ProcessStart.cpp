#include "db/ProcessStart.h"

#ifndef _WIN32
#include <csignal>
#endif

namespace hoardex {

void prepareProcess() {
#ifndef _WIN32
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

} // namespace hoardex
