// Asking the processor ahead of time for the bytes of a line that is about to be read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace hoardex {

constexpr std::size_t kCacheLine = 64;

// Asks for the first `count` cache lines of `line`, its last byte's again where the line is shorter. The count
// is fixed: a loop that stopped at each line's end would be mispredicted at nearly every line.
inline void prefetchLine(std::string_view line, std::size_t count) {
#if defined(__GNUC__) || defined(__clang__)
    const std::size_t last = line.empty() ? 0 : line.size() - 1;
    for (std::size_t k = 0; k < count; ++k)
        __builtin_prefetch(line.data() + std::min(k * kCacheLine, last));
#else
    (void)line;
    (void)count;
#endif
}

} // namespace hoardex
