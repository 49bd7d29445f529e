// What long work (a load, a search, a filter) is handed so that the window can follow it and stop it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>

namespace hoardex {

// The work polls `stop` between lines (and a match polls it from PCRE's callout), and reports how far it has
// come through `progress`, from whatever thread runs it. Both may be empty: then the work runs to its end.
struct WorkControl {
    std::stop_token stop;
    // done and total in the work's own unit (bytes of a file, lines of a search); called at most every few
    // milliseconds, never with a lock of the caller held.
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    // Work that had better give up than keep the window waiting (marking matches while the pane is drawn) also
    // stops at this time.
    bool hasDeadline = false;
    std::chrono::steady_clock::time_point deadline{};

    // Whether stopRequested() can ever be true: what makes a match worth polling.
    bool canStop() const { return hasDeadline || stop.stop_possible(); }

    bool stopRequested() const {
        return stop.stop_requested() || (hasDeadline && std::chrono::steady_clock::now() >= deadline);
    }
    void report(std::uint64_t done, std::uint64_t total) const {
        if (progress)
            progress(done, total);
    }
};

} // namespace hoardex
