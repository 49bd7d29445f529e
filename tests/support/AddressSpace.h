// What the out-of-memory tests ask of their process: whether AddressSanitizer runs it (it cannot start
// under an address-space limit), and how much address space it has mapped.
#pragma once

#include <cstdint>
#include <cstdio>
#ifndef _WIN32
#include <unistd.h>
#endif

inline bool underAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

#ifndef _WIN32
// In bytes, from /proc/self/statm; 0 when it cannot be read.
inline std::uint64_t mappedBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long long pages = 0;
    if (f) {
        if (std::fscanf(f, "%llu", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}
#endif
