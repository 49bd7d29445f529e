// Ends a test that hangs, where a hang is the fault to catch, instead of the whole run's time limit.
#pragma once

#include <unistd.h>

class Watchdog {
public:
    explicit Watchdog(unsigned seconds) { ::alarm(seconds); }
    ~Watchdog() { ::alarm(0); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
};
