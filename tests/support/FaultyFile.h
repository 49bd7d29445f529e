// A database file that fails on demand, for the tests of the append.
#pragma once

#include "db/DatabaseFile.h"

#include <cerrno>
#include <cstddef>
#include <limits>

namespace hoardex {

// A real file whose write stops after `writeLimit` bytes with `writeError`, as a disk that fills up
// does; the bytes before the limit do reach the file. The reservation, sync and close
// can be made to fail too.
class FaultyFile : public SystemFile {
public:
    std::size_t writeLimit = std::numeric_limits<std::size_t>::max();
    int writeError = ENOSPC;
    int reserveError = 0;
    // With reserveError: the share of the disk space really reserved before the failure, as a disk
    // that fills up midway does.
    double reservedBeforeError = 0;
    int syncError = 0;
    int closeError = 0;

    int reserve(std::uint64_t offset, std::uint64_t bytes) override;
    int write(const char* data, std::size_t count, std::size_t& written) override;
    int sync() override;
    int close() override;
};

} // namespace hoardex
