#include "support/FaultyFile.h"

namespace hoardex {

int FaultyFile::reserve(std::uint64_t offset, std::uint64_t bytes) {
    return reserveError ? reserveError : SystemFile::reserve(offset, bytes);
}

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
    const int error = SystemFile::close();
    return closeError ? closeError : error;
}

} // namespace hoardex
