/*
 * Hands each call to the real SystemFile unless its fault is set, and then returns the set error.
 */
#include "support/FaultyFile.h"

namespace hoardex {

int FaultyFile::reserve(std::uint64_t offset, std::uint64_t bytes) {
    if (!reserveError)
        return SystemFile::reserve(offset, bytes);
    // With 1000 bytes and a share of 0.5, 500 are reserved; the result is dropped because
    // reserveError is returned anyway.
    if (reservedBeforeError > 0)
        SystemFile::reserve(offset, static_cast<std::uint64_t>(static_cast<double>(bytes) * reservedBeforeError));
    return reserveError;
}

// The limit holds per call, not for the whole file: with 10, two writes of 8 both succeed.
int FaultyFile::write(const char* data, std::size_t count, std::size_t& written) {
    if (count <= writeLimit)
        return SystemFile::write(data, count, written);
    const int error = SystemFile::write(data, writeLimit, written);
    return error ? error : writeError;
}

int FaultyFile::sync() {
    return syncError ? syncError : SystemFile::sync();
}

int FaultyFile::close() {
    // The real close runs even when a failure is set.
    const int error = SystemFile::close();
    return closeError ? closeError : error;
}

} // namespace hoardex
